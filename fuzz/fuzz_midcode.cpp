// Loads arbitrary bytes as mid code and runs what loads, with a small budget,
// on a frame that records nothing. Only orders that touch no files, sockets or
// other programs may run: a generated script must never write the disk.
// Scripts it starts or joins by name find only this one script (the only
// file the reader serves), so a script that joins or restarts itself is
// tried too; the nesting of
// joins is bounded, and so is the time an input may take.

#include <chrono>
#include <cstdint>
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
        const qn::QNOrderFunction f = script.findOrderFunction(name);
        if (f && !kSafeLibraries.count(f.handler->getName())) return false;
        // A hot update empties the cache other inputs' scripts live in;
        // script functions and processes fan out without bound within one
        // frame (each may make hundreds of others in its turn).
        if (name == "hotUpdate" || name == "func" || name == "pCreate") return false;
    }
    return true;
}

const std::string& workDir() {
    static const std::string dir = qnfuzz::makeSearchDir();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    workDir();  // the search path: nothing else is found on disk
    qn::QNXmlMgr::getSingleton().clear();
    qnfuzz::QuietFrame frame;
    qn::QNXmlMgr::getSingleton().setReader([&](const std::string& url, std::string& bytes) {
        if (url != "f.qns.xml") return false;
        bytes.assign(reinterpret_cast<const char*>(data), size);
        return true;
    });
    qn::QNScript script(&frame);
    script.setUrl("f.qns");
    if (script.loadMidCode() && onlySafeOrders(script)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        for (int turn = 0; turn < 4 && script.run(200) && std::chrono::steady_clock::now() < deadline; ++turn)
            frame.update(0);
        // Started and joined scripts run on in the frame for a few frames more.
        for (int turn = 0; turn < 4 && std::chrono::steady_clock::now() < deadline; ++turn) frame.update(0);
    }
    // The bytes are gone after this call: nothing may read them later.
    qn::QNXmlMgr::getSingleton().setReader([](const std::string&, std::string&) { return false; });
    return 0;
}
