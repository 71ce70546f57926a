/*
 * Attaches the order libraries to a script and connects the runtime's file reading to the engine.
 * MyGame registers the core set and then the application set on a script, while a host can stop
 * after the core set, as the benchmark frame does.
 */
#include "app/QNLibraries.h"

#include <memory>

#include "engine/platform/FileUtils.h"
#include "runtime/QNScript.h"
#include "runtime/QNXmlMgr.h"

// One include and one line per library, in registration order.
#include "frame/QNHandleProcess.h"
#include "container/QNHandleXml.h"
#include "frame/QNHandleCommon.h"
#include "runtime/QNHandleOperator.h"
#include "util/QNHandleMath.h"
#include "container/QNHandleBuf.h"
#include "container/QNHandleArr.h"
#include "container/QNHandleDict.h"
#include "util/QNHandleString.h"
#include "util/QNHandleTime.h"
#include "net/QNHandleNet.h"
#include "map/QNHandleMap.h"
#include "container/QNHandleFile.h"

#include "stage/HandleEngineFunc.h"
#include "stage/HandleNodeFunc.h"
#include "stage/HandleWebFunc.h"
#include "map/HandleShapeFunc.h"
#include "stage/HandleJavaFunc.h"
#include "stage/HandleSoundFunc.h"

namespace qn {

// Every call makes new handler objects and hands over their ownership, so two scripts share no
// handler instance. Position settles name clashes: were QNHandleCommon (third) and QNHandleString
// (ninth) to offer the same order name, QNHandleString would win.
void registerCoreLibraries(QNScript& s) {
    s.regHandler(std::make_unique<QNHandleProcess>(), "QNHandleProcess");
    s.regHandler(std::make_unique<QNHandleXml>(), "QNHandleXml");
    s.regHandler(std::make_unique<QNHandleCommon>(), "QNHandleCommon");
    s.regHandler(std::make_unique<QNHandleOperator>(), "QNHandleOperator");
    s.regHandler(std::make_unique<QNHandleMath>(), "QNHandleMath");
    s.regHandler(std::make_unique<QNHandleBuf>(), "QNHandleBuf");
    s.regHandler(std::make_unique<QNHandleArr>(), "QNHandleArr");
    s.regHandler(std::make_unique<QNHandleDict>(), "QNHandleDict");
    s.regHandler(std::make_unique<QNHandleString>(), "QNHandleString");
    s.regHandler(std::make_unique<QNHandleTime>(), "QNHandleTime");
    s.regHandler(std::make_unique<QNHandleNet>(), "QNHandleNet");
    s.regHandler(std::make_unique<QNHandleMap>(), "QNHandleMap");
    s.regHandler(std::make_unique<QNHandleFile>(), "QNHandleFile");
}

// Must follow the core set: a library here then overrides a core order of the same name, and with
// the calls swapped the core one would win.
void registerApplicationLibraries(QNScript& s) {
    s.regHandler(std::make_unique<HandleEngineFunc>(), "HandleEngineFunc");
    s.regHandler(std::make_unique<HandleNodeFunc>(), "HandleNodeFunc");
    s.regHandler(std::make_unique<HandleWebFunc>(), "HandleWebFunc");
    s.regHandler(std::make_unique<HandleShapeFunc>(), "HandleShapeFunc");
    s.regHandler(std::make_unique<HandleJavaFunc>(), "HandleJavaFunc");
    s.regHandler(std::make_unique<HandleSoundFunc>(), "HandleSoundFunc");
}

void usePlatformFiles() {
    QNXmlMgr::getSingleton().setReader([](const std::string& path, std::string& bytes) {
        // The engine's file reader is looked up at each read, so the lambda captures nothing. The
        // result of getContents goes back unchanged for the runtime to judge the read by.
        return engine::FileUtils::getInstance().getContents(path, bytes);
    });
}

}  // namespace qn
