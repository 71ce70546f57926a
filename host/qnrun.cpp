// qnrun: runs a game directory's compiled scripts headless through the whole
// life cycle. See HostOptions::usage and the README.

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/FileUtils.h"
#include "frame/MyGame.h"
#include "host/HostOptions.h"
#include "host/LogOutput.h"
#include "runtime/QNClock.h"
#include "runtime/QNHandler.h"
#include "runtime/QNScript.h"

namespace {

// Every order a script can call, library by library in registration order.
void listOrders(const LogOutput& out) {
    qn::QNScript script(&MyGame::getSingleton());
    for (const auto& library : script.getHandlerList()) {
        for (const qn::QNOrderEntry& e : library->orders()) {
            std::string line = library->getName() + "\t" + e.name + "\t" + out.convert(e.remark.gbk) + "\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    }
}

void runFrames(const HostOptions& options) {
    MyGame& game = MyGame::getSingleton();
    game.onInit();
    using clock = std::chrono::steady_clock;
    const double frameMs = 1000.0 / options.fps;
    auto next = clock::now();
    for (long frame = 0; options.frames < 0 || frame < options.frames; ++frame) {
        if (game.isQuitRequested()) break;
        if (options.virtualTime) {
            qn::QNClock::advance(frameMs);
        } else {
            next += std::chrono::microseconds(static_cast<long long>(frameMs * 1000));
            std::this_thread::sleep_until(next);
        }
        game.update(frameMs / 1000.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (!options.parse(argc, argv, error)) {
        std::fprintf(stderr, "qnrun: %s (try --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(HostOptions::usage(), stdout);
        return 0;
    }
    LogOutput log(options.utf8, options.logFile);
    if (!log.ok()) {
        std::fprintf(stderr, "qnrun: cannot write the log file %s\n", options.logFile.c_str());
        return 2;
    }
    if (options.listOrders) {
        listOrders(log);
        MyGame::destroySingleton();
        return 0;
    }
    if (options.virtualTime) qn::QNClock::useVirtual(true);
    engine::FileUtils::getInstance().setSearchPaths({options.gameDir});
    runFrames(options);
    MyGame::destroySingleton();
    return 0;
}
