// Loads arbitrary bytes as mid code and runs what loads, with a small budget,
// on a frame that records nothing. Only orders that touch no files, sockets or
// other programs may run: a generated script must never write the disk.

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "QuietFrame.h"
#include "SearchDir.h"
#include "runtime/QNHandler.h"
#include "runtime/QNScript.h"
#include "runtime/QNXmlMgr.h"

namespace {

const std::set<std::string> kSafeLibraries = {
    "QNHandleOperator", "QNHandleCommon", "QNHandleMath", "QNHandleBuf", "QNHandleArr",
    "QNHandleDict",     "QNHandleString", "QNHandleProcess", "QNHandleTime",
};

bool onlySafeOrders(const qn::QNScript& script) {
    for (uint32_t i = 0; i < script.getOrderCount(); ++i) {
        const std::string& name = script.getOrder(i)->getName();
        const qn::QNOrderFunction* f = script.findOrderFunction(name);
        if (f && !kSafeLibraries.count(f->handler->getName())) return false;
        // Scripts started by name would read other files; keep to this one.
        if (name == "runScript" || name == "requestScript" || name == "setTimeout" || name == "hotUpdate" ||
            name == "joinRequestScript" || name == "joinRunScript" || name == "waitForRequestScript" ||
            name == "func" || name == "pCreate")
            return false;
    }
    return true;
}

const std::string& workDir() {
    static const std::string dir = qnfuzz::makeSearchDir();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = workDir() + "/f.qns.xml";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    qn::QNXmlMgr::getSingleton().clear();
    qnfuzz::QuietFrame frame;
    qn::QNScript script(&frame);
    script.setUrl("f.qns");
    if (script.loadMidCode() && onlySafeOrders(script)) {
        for (int turn = 0; turn < 4 && script.run(200); ++turn) frame.update(0);
    }
    return 0;
}
