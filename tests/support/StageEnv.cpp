/*
 * Sets up the game's process-wide objects for one test and drives them by hand. The constructor
 * drops what an earlier test left in MyGame, the director, the document cache and the log, then
 * points file access at the temporary folder. Time moves only as frames() advances the virtual
 * clock.
 */
#include "support/StageEnv.h"

#include <string_view>

#include "app/MyGame.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "runtime/QNClock.h"
#include "runtime/QNXmlMgr.h"
#include "support/MidCode.h"

namespace qntest {

StageEnv::StageEnv() {
    qn::QNClock::useVirtual(true);
    MyGame::destroySingleton();
    engine::Director::getInstance().reset();
    qn::QNXmlMgr::getSingleton().clear();
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setSearchPaths({temp.path()});
    files.setWritablePath(temp.path() + "/writable");
    // The sink holds this, so it must be taken out before the object dies.
    engine::Log::setSink([this](std::string_view line) { log.emplace_back(line); });
}

StageEnv::~StageEnv() {
    MyGame::destroySingleton();
    engine::Director::getInstance().reset();
    // Removed after the teardown above, so that lines logged during it are still recorded.
    engine::Log::setSink(nullptr);
    qn::QNXmlMgr::getSingleton().clear();
}

void StageEnv::write(const std::string& url, const std::string& listing) {
    temp.writeFile(url + ".xml", assemble(listing));
    qn::QNXmlMgr::getSingleton().clear();
}

void StageEnv::call(const std::string& listing) {
    write("test/main.qns", listing);
    MyGame::getSingleton().callScript("test/main.qns", nullptr);
}

void StageEnv::frames(int n, double frameMs) {
    for (int i = 0; i < n; ++i) {
        // The clock takes milliseconds and the main loop seconds: 20 ms is passed on as 0.02. The
        // clock moves first, so the frame already sees the new time.
        qn::QNClock::advance(frameMs);
        if (!engine::Director::getInstance().mainLoop(static_cast<float>(frameMs / 1000))) return;
    }
}

}  // namespace qntest
