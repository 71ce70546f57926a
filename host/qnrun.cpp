// qnrun: runs a game directory's compiled scripts headless through the whole
// life cycle, started the way the platform starts the program. See
// HostOptions::usage and the README.

#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <vector>

#include <unistd.h>

#include <boost/filesystem.hpp>

#include "app/ApplicationEntry.h"
#include "app/GameApplication.h"
#include "app/MyGame.h"
#include "engine/assets/SceneDump.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SdlAudioOutput.h"
#include "engine/audio/WavFileOutput.h"
#include "engine/base/Director.h"
#include "engine/base/KeypadDispatcher.h"
#include "engine/base/Log.h"
#include "engine/base/TouchDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/JavaVmLauncher.h"
#include "engine/platform/GLView.h"
#include "engine/render/Canvas.h"
#include "engine/render/ImageCache.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/TextPanel.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Widget.h"
#include "frame/QNScriptChain.h"
#include "host/AtomicFile.h"
#include "host/ErrorRepeats.h"
#include "host/GameWatch.h"
#include "host/HostEvents.h"
#include "host/HostExpectations.h"
#include "host/HostOptions.h"
#include "host/HostOutputs.h"
#include "host/HostReport.h"
#include "host/HostWatchdog.h"
#include "host/LogOutput.h"
#include "host/SourceMap.h"
#include "host/TestRunner.h"
#include "host/WindowSession.h"
#include "runtime/QNClock.h"
#include "runtime/QNHandler.h"
#include "runtime/QNScript.h"
#include "runtime/QNXmlMgr.h"
#include "stage/GameLayer.h"
#include "stage/NodeUrlNamer.h"
#include "stage/handleNodeUrl.h"
#include "util/QNCharset.h"
#include "util/QNCommon.h"

namespace {

// The finger of the events file's touches.
constexpr int kTouchId = 1;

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

// Every registered order name, for the report's suggestions.
std::vector<std::string> orderNames() {
    std::vector<std::string> names;
    qn::QNScript script(&MyGame::getSingleton());
    for (const auto& library : script.getHandlerList())
        for (const qn::QNOrderEntry& e : library->orders()) names.push_back(e.name);
    return names;
}

// A line of qnrun's own: always "qnrun: ...", so the game's log lines stay
// exactly the game's.
void hostLine(const std::string& text) {
    std::string line = "qnrun: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// How a link of an error's chain reads in qnrun's line.
std::string kindWords(const HostReport::Link& link) {
    if (link.kind == "process") return "process";
    if (link.kind == "function") return "script function";
    if (link.kind == "script") return "script";
    return link.kind + " script";
}

// "error at src/script/mover.qasm:37 in process script/mover.qns, started
// from request script script/tap.qns at src/script/tap.qasm:12". Places are
// UTF-8 already (SourceMap), the script URLs the game's bytes.
std::string describe(const std::vector<HostReport::Link>& chain, const LogOutput& log) {
    std::string line = "error at " + chain.front().source + " in " + kindWords(chain.front()) + " " +
                       log.convert(chain.front().script);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        line += chain[i - 1].kind == "function" ? ", called from " : ", started from ";
        line += kindWords(chain[i]) + " " + log.convert(chain[i].script) + " at " + chain[i].source;
    }
    return line;
}

class Host {
public:
    Host(const HostOptions& options, HostEvents& events, LogOutput& log, HostExpectations& expectations,
         HostWatchdog& watchdog, JavaVM* javaVm, WindowSession* window)
        : options(options),
          events(events),
          log(log),
          expectations(expectations),
          watchdog(watchdog),
          report(orderNames()),
          sources(options.gameDir),
          javaVm(javaVm),
          window(window),
          width(options.width),
          height(options.height) {
        log.setTerminalFilter([this](std::string_view line) { return repeats.isRepeat(line); });
        if (options.watch) watch = std::make_unique<GameWatch>(options.gameDir);
    }
    ~Host() { log.setTerminalFilter(nullptr); }

    // Start-up, frames, the exit dump. False when a dump could not be written.
    bool run() {
        engine::Director& director = engine::Director::getInstance();
        director.setAnimationInterval(1.0 / options.fps);
        MyGame::getSingleton().setRunErrorObserver(
            [this](const std::string& text, const qn::QNScript* script, uint32_t order) { onError(text, script, order); });
        engine::Log::setAssetObserver([this](std::string_view line) { onAssetFailed(std::string(line)); });
        ApplicationEntry::onLoad(javaVm);
        ApplicationEntry::rendererInit(width, height);
        if (!stopped() && !watchdog.stopRequested()) runFrames();
        repeatsEnded(repeats.endAll());
        if (watchdog.stopRequested())
            setEnd(watchdog.getCause() == HostWatchdog::Cause::Timeout ? HostReport::End::Timeout
                                                                      : HostReport::End::Interrupted);
        // From here a stop waits for the outputs; after one, no script runs on.
        watchdog.writingOutputs(watchdog.stopRequested());
        // A window's recording ends with the frame the run ended before.
        if (window) window->recordQuit(framesRun + 1);
        if (!options.dumpFile.empty()) dump(options.dumpFile);
        if (!options.snapshotFile.empty()) snapshot(options.snapshotFile);
        lastScene.reset();
        engine::Log::setAssetObserver(nullptr);
        return dumpsOk;
    }

    // After the shutdown: the events that never came, the report. The exit
    // status: the end of a stopped run (a signal, the timeout, a strict
    // stop), then failed expectations, then an output not written.
    int finish(bool outputsWritten) {
        for (const HostEvent& e : events.remaining()) undelivered.push_back(e);
        std::size_t missed = 0;
        for (const HostEvent& e : undelivered) {
            report.addUndelivered(e.where);
            // An expectation the run never reached has not held.
            if (HostExpectations::isExpectation(e.kind)) {
                expectations.notChecked(e, framesRun);
                continue;
            }
            ++missed;
            hostLine("not delivered, the run ended at frame " + std::to_string(framesRun) + ": " + e.where);
        }
        if (end == HostReport::End::Strict) hostLine("--strict: stopped at " + strictCause + ", in frame " + std::to_string(errorFrame));
        int status = 0;
        if (watchdog.stopRequested()) {
            status = watchdog.exitStatus();
        } else if (end == HostReport::End::Strict) {
            status = strictByExpectation ? 5 : 3;
        } else if (expectations.failures() > 0) {
            status = 5;
        } else if (options.strict && missed > 0) {
            hostLine("--strict: " + std::to_string(missed) + (missed == 1 ? " event was" : " events were") +
                     " never delivered");
            status = 3;
        } else if (!outputsWritten || !expectations.picturesWritten()) {
            status = 1;
        }
        if (expectations.failures() > 0)
            hostLine(std::to_string(expectations.failures()) + " of " + std::to_string(expectations.results().size()) +
                     (expectations.results().size() == 1 ? " expectation" : " expectations") + " failed");
        if (options.reportFile.empty()) return status;
        report.setFrames(framesRun);
        report.setEnd(end);
        report.setExitStatus(status);
        report.setExpectations(expectations.results());
        if (AtomicFile::write(options.reportFile, report.toJson())) return status;
        hostLine("cannot write the report file " + options.reportFile);
        return status == 0 ? 1 : status;
    }

private:
    void onError(const std::string& text, const qn::QNScript* script, uint32_t order) {
        if (report.addError(text, frame)) {
            if (script) {
                std::vector<HostReport::Link> chain = placeOf(*script, order);
                hostLine(describe(chain, log));
                report.setOrigin(text, std::move(chain));
            }
            const HostReport::Error& e = report.getErrors().back();
            if (!e.didYouMean.empty()) {
                std::string names;
                for (const std::string& n : e.didYouMean) names += (names.empty() ? "" : " or ") + n;
                hostLine(HostReport::unregisteredOrderOf(text) + " is not a registered order; did you mean " + names +
                         "?");
            }
        }
        repeats.seen(text, report.errorOf(text)->source(), frame);
        strictStop("the first script error");
    }

    // A file the engine could not load: an error of the report, and under
    // --strict the end of the run.
    void onAssetFailed(const std::string& line) {
        if (MyGame::getSingleton().isHalted()) return;
        report.addProblem("asset", line, frame);
        strictStop("a file that could not be loaded (" + log.convert(line) + ")");
    }

    // An event that found nothing to act on (its qnrun: line already out).
    void onEventFailed(const HostEvent& e, const std::string& why) {
        report.addProblem("event", e.where + ": " + why, frame);
        strictStop("an event that found no target (" + e.place + ")");
    }

    void onExpectationFailed(const HostEvent& e) {
        if (!options.strict || stopped()) return;
        strictByExpectation = true;
        strictStop("a failed expectation (" + e.place + ")");
    }

    void strictStop(const std::string& cause) {
        if (!options.strict || stopped()) return;
        errorFrame = frame;
        strictCause = cause;
        end = HostReport::End::Strict;
        MyGame::getSingleton().halt();
    }

    // The chain that led to the order, each script with its listing line.
    std::vector<HostReport::Link> placeOf(const qn::QNScript& script, uint32_t order) {
        std::vector<HostReport::Link> chain;
        for (const qn::QNScriptLink& l : qn::QNScriptChain::of(script, order)) {
            HostReport::Link link;
            link.kind = qn::QNScriptLink::kindName(l.kind);
            link.script = l.url;
            link.order = l.order;
            link.source = sources.sourceOf(l.url, l.order);
            chain.push_back(std::move(link));
        }
        return chain;
    }

    // The errors that stopped recurring: how often the terminal left them out.
    void repeatsEnded(const std::vector<ErrorRepeats::Recurring>& ended) {
        for (const ErrorRepeats::Recurring& r : ended)
            if (r.repeats > 0)
                hostLine(log.convert(r.text) + " (repeated " + std::to_string(r.repeats) +
                         (r.repeats == 1 ? " time)" : " times)"));
    }

    // --watch: what changed in the game directory since the last frame goes
    // from the caches, so its next use reads the new file.
    void reloadChanged() {
        for (const std::string& file : watch->changed()) {
            std::string what;
            if (qn::QNXmlMgr::getSingleton().forget(file)) what = "its next load reads it";
            if (engine::ImageCache::getInstance().forget(file)) what = "the image is read again";
            const std::string mapSuffix = ".xml.map";
            if (file.size() > mapSuffix.size() &&
                file.compare(file.size() - mapSuffix.size(), mapSuffix.size(), mapSuffix) == 0) {
                sources.forget(file.substr(0, file.size() - mapSuffix.size()));
                what = "its source lines are read again";
            }
            engine::AudioEngine::getInstance().unloadEffect(file);
            hostLine("--watch: " + file + " changed" + (what.empty() ? "" : "; " + what));
        }
    }

    bool stopped() const { return end == HostReport::End::Strict; }

    void runFrames() {
        engine::Director& director = engine::Director::getInstance();
        using clock = std::chrono::steady_clock;
        auto next = clock::now();
        for (frame = 1; options.frames < 0 || frame <= options.frames; ++frame) {
            if (watchdog.stopRequested()) break;
            if (director.isEnded()) return setEnd(HostReport::End::Quit);
            // Without a stage nothing runs the scripts; only an event could
            // still make one.
            if (!MyGame::getSingleton().getStageScene() && events.empty() && !window) {
                hostLine("the game has built no stage (createStage): nothing drives its scripts, so the run ends");
                return setEnd(HostReport::End::NoStage);
            }
            if (watch) reloadChanged();
            std::vector<HostEvent> now = events.take(frame);
            // Snapshots show the frame after its update.
            std::vector<std::string> pictures;
            std::vector<HostEvent> pictureChecks;
            if (window) {
                std::vector<HostEvent> input = window->take(frame, director.getOpenGLView(), pictures);
                for (const std::string& file : pictures) hostLine("snapshot " + file);
                now.insert(now.end(), input.begin(), input.end());
            }
            for (std::size_t i = 0; i < now.size(); ++i) {
                if (now[i].kind == HostEvent::Kind::Snapshot) {
                    pictures.push_back(now[i].file);
                    continue;
                }
                if (now[i].kind == HostEvent::Kind::ExpectSnapshot) {
                    pictureChecks.push_back(now[i]);
                    continue;
                }
                if (deliver(now[i]) && !stopped()) continue;
                if (!stopped()) setEnd(HostReport::End::EventsQuit);
                undelivered.assign(now.begin() + static_cast<std::ptrdiff_t>(i) + 1, now.end());
                undelivered.insert(undelivered.end(), pictureChecks.begin(), pictureChecks.end());
                return;
            }
            // A stop that came while the events ran (a stuck onBack, say)
            // leaves this frame's update unrun.
            if (watchdog.stopRequested()) break;
            // The script's frame rate (initGame); --fps when it is unusable.
            double interval = director.getAnimationInterval();
            if (!(interval > 0) || !std::isfinite(interval)) interval = 1.0 / options.fps;
            if (options.virtualTime) qn::QNClock::advance(interval * 1000);
            // A window shows the frames at the game's rate, whatever the clock.
            if (!options.virtualTime || window) {
                next += std::chrono::microseconds(static_cast<long long>(interval * 1e6));
                watchdog.sleepUntil(next);
            }
            // A quitting game's scenes are taken down inside its last frame;
            // the exit dump still shows that frame's tree.
            lastScene = director.getRunningScene();
            const bool goOn = director.mainLoop(static_cast<float>(interval));
            framesRun = frame;
            repeatsEnded(repeats.endFrame(frame));
            for (const std::string& file : pictures) snapshot(file);
            checkPictures(pictureChecks);
            // The sound of the frame just run, a quitting one included.
            engine::AudioEngine::getInstance().advance(interval);
            if (window) show();
            if (stopped()) return;
            if (!goOn) return setEnd(HostReport::End::Quit);
        }
        frame = framesRun;
    }

    void setEnd(HostReport::End e) { end = e; }

    // False ends the run.
    bool deliver(const HostEvent& e) {
        engine::Director& director = engine::Director::getInstance();
        engine::TouchDispatcher& touches = director.getTouchDispatcher();
        const engine::Vec2 at(e.x, e.y);
        switch (e.kind) {
            case HostEvent::Kind::TouchBegin: touches.touchBegan(kTouchId, at); break;
            case HostEvent::Kind::TouchMove: touches.touchMoved(kTouchId, at); break;
            case HostEvent::Kind::TouchEnd: touches.touchEnded(kTouchId, at); break;
            case HostEvent::Kind::TouchCancel: touches.touchCancelled(kTouchId, at); break;
            case HostEvent::Kind::Tap:
                touches.touchBegan(kTouchId, at);
                touches.touchEnded(kTouchId, at);
                break;
            case HostEvent::Kind::TouchBeginNode:
            case HostEvent::Kind::TouchEndNode:
            case HostEvent::Kind::TapNode: {
                engine::Vec2 centre;
                if (!nodeCentre(e, centre)) break;
                if (e.kind != HostEvent::Kind::TouchEndNode) touches.touchBegan(kTouchId, centre);
                if (e.kind != HostEvent::Kind::TouchBeginNode) touches.touchEnded(kTouchId, centre);
                break;
            }
            case HostEvent::Kind::KeyBack: director.getKeypadDispatcher().dispatch(engine::Key::Back); break;
            case HostEvent::Kind::KeyMenu: director.getKeypadDispatcher().dispatch(engine::Key::Menu); break;
            case HostEvent::Kind::Background:
                if (GameApplication* app = ApplicationEntry::getApplication()) app->applicationDidEnterBackground();
                break;
            case HostEvent::Kind::Foreground:
                // A returning app gets a new GL context before it is told.
                ApplicationEntry::rendererInit(width, height);
                if (GameApplication* app = ApplicationEntry::getApplication()) app->applicationWillEnterForeground();
                break;
            case HostEvent::Kind::Resize:
                // A new frame size, as a device rotation gives.
                width = static_cast<int>(e.x);
                height = static_cast<int>(e.y);
                if (engine::GLView* view = director.getOpenGLView())
                    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
                break;
            case HostEvent::Kind::Dump: dump(e.file); break;
            case HostEvent::Kind::Snapshot: snapshot(e.file); break;
            case HostEvent::Kind::Quit: return false;
            case HostEvent::Kind::ExpectNode:
            case HostEvent::Kind::ExpectText:
            case HostEvent::Kind::ExpectLog:
                if (!expectations.check(e)) onExpectationFailed(e);
                break;
            case HostEvent::Kind::ExpectSnapshot: break;  // after the update: checkPictures
        }
        return true;
    }

    // The expect-snapshot events of a frame, against one drawing of it. A
    // strict stop in the frame leaves them unchecked.
    void checkPictures(const std::vector<HostEvent>& checks) {
        if (checks.empty()) return;
        if (stopped()) {
            undelivered.insert(undelivered.end(), checks.begin(), checks.end());
            return;
        }
        engine::Canvas canvas(width, height);
        if (canvas.ok()) draw(canvas);
        for (const HostEvent& e : checks) {
            if (stopped()) {
                undelivered.push_back(e);
                continue;
            }
            if (!expectations.checkPicture(e, canvas)) onExpectationFailed(e);
        }
    }

    // The centre of the world rectangle of the node the event's URL names
    // now. A URL that names nothing is an error line; the run goes on (a
    // strict run stops). A hidden or disabled node still gets the touch,
    // with a line, as a device would give it to whatever is there.
    bool nodeCentre(const HostEvent& e, engine::Vec2& centre) {
        std::string error;
        engine::NodePtr node = handleNodeUrl(e.url, 0, error);
        if (!node) {
            hostLine(e.place + ": no node at " + e.url + ": " + log.convert(error));
            onEventFailed(e, "no node at " + e.url + ": " + error);
            return false;
        }
        const auto* widget = dynamic_cast<const engine::Widget*>(node.get());
        const char* unusable = !node->isVisibleInTree() ? "hidden" : widget && !widget->isEnabled() ? "disabled" : nullptr;
        if (unusable) {
            hostLine(e.place + ": the node at " + e.url + " is " + unusable);
            onEventFailed(e, "the node at " + e.url + " is " + unusable);
            if (stopped()) return false;
        }
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        qn::getNodeRect(node.get(), x0, y0, x1, y1);
        centre = engine::Vec2(static_cast<float>((x0 + x1) / 2), static_cast<float>((y0 + y1) / 2));
        return true;
    }

    // The running scene, or the last one when the game has quit. Texts in
    // the tree are GBK; the document is UTF-8.
    void dump(const std::string& file) {
        const engine::TextConverter toUtf8 = [](std::string_view t) { return qn::gbkToUtf8(t); };
        std::shared_ptr<engine::Scene> scene = engine::Director::getInstance().getRunningScene();
        if (!scene) scene = lastScene;
        NodeUrlNamer namer(GameLayer::find());
        const engine::SceneDump::NodeNamer urlOf = [&namer](const engine::Node& node, std::string& url) {
            return namer(node, url);
        };
        std::string json =
            scene ? engine::SceneDump::toJson(*scene, toUtf8, urlOf) : engine::SceneDump::runningSceneToJson();
        if (AtomicFile::write(file, json)) return;
        std::fprintf(stderr, "qnrun: cannot write the dump file %s\n", file.c_str());
        dumpsOk = false;
    }

    // What the player would see: the running scene (or the last one) drawn
    // into a frame of the surface size. Drawing happens only here, so a run
    // without snapshots costs nothing for it.
    void snapshot(const std::string& file) {
        engine::Canvas canvas(width, height);
        if (!canvas.ok()) {
            std::fprintf(stderr, "qnrun: cannot make a %dx%d frame for the snapshot file %s\n", width, height,
                         file.c_str());
            dumpsOk = false;
            return;
        }
        draw(canvas);
        if (canvas.writePng(file)) return;
        std::fprintf(stderr, "qnrun: cannot write the snapshot file %s\n", file.c_str());
        dumpsOk = false;
    }

    // The running scene (or the last one) as the player sees it.
    void draw(engine::Canvas& canvas) {
        std::shared_ptr<engine::Scene> scene = engine::Director::getInstance().getRunningScene();
        if (!scene) scene = lastScene;
        if (!scene) return;
        const engine::SceneRenderer renderer([](std::string_view t) { return qn::gbkToUtf8(t); });
        renderer.render(*scene, engine::Director::getInstance().getOpenGLView(), canvas);
    }

    void show() {
        engine::Canvas canvas(width, height);
        if (!canvas.ok()) return;
        draw(canvas);
        drawErrorPanel(canvas);
        window->show(canvas);
    }

    // The latest script error over the scene while it recurs, and for a
    // moment after one that came once, so that it can be read.
    void drawErrorPanel(engine::Canvas& canvas) {
        if (const ErrorRepeats::Recurring* r = repeats.latest()) {
            panel = *r;
            panelUntil = frame + static_cast<long>(kPanelHoldSeconds * options.fps);
        } else if (frame > panelUntil) {
            return;
        }
        std::vector<std::string> lines = {"Script error", qn::gbkToUtf8(panel.text)};
        if (!panel.source.empty()) lines.push_back("at " + panel.source);
        if (panel.repeats > 0) lines.push_back("repeated " + std::to_string(panel.repeats) + " times");
        engine::TextPanel::draw(canvas, lines);
    }

    static constexpr double kPanelHoldSeconds = 3;

    const HostOptions& options;
    HostEvents& events;
    LogOutput& log;
    HostExpectations& expectations;
    HostWatchdog& watchdog;
    HostReport report;
    SourceMap sources;
    ErrorRepeats repeats;
    std::unique_ptr<GameWatch> watch;
    ErrorRepeats::Recurring panel;  // what the window's panel shows
    long panelUntil = -1;
    HostReport::End end = HostReport::End::Frames;
    long frame = 0;      // the frame being run; 0 while onInit runs
    long framesRun = 0;
    long errorFrame = 0;
    std::string strictCause;           // what the strict stop was for
    bool strictByExpectation = false;  // a failed expectation, not an error
    std::vector<HostEvent> undelivered;  // those of the last frame left when the run ended
    JavaVM* javaVm;
    WindowSession* window;
    // The frame size: --size, then what a resize made it.
    int width;
    int height;
    std::shared_ptr<engine::Scene> lastScene;
    bool dumpsOk = true;
};

}  // namespace

int main(int argc, char** argv) {
    // The suite runner, which runs this same program once per scenario.
    if (argc > 1 && std::string(argv[1]) == "test") return TestRunner::main(argc - 1, argv + 1);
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
    if (options.version) {
        std::printf("qnrun %s\n", QN_VERSION);
        return 0;
    }
    HostEvents events;
    if (!options.eventsFile.empty() && !events.load(options.eventsFile, error)) {
        std::istringstream lines(error);
        for (std::string line; std::getline(lines, line);) std::fprintf(stderr, "qnrun: %s\n", line.c_str());
        return 2;
    }
    if (!options.listOrders && (!HostOutputs::distinct(options, error) || !HostOutputs::writable(options, error))) {
        std::fprintf(stderr, "qnrun: %s\n", error.c_str());
        return 2;
    }
    LogOutput log(!options.rawText, options.logFile);
    if (!log.ok()) {
        std::fprintf(stderr, "qnrun: cannot write the log file %s\n", options.logFile.c_str());
        return 2;
    }
    if (options.listOrders) {
        listOrders(log);
        MyGame::destroySingleton();
        return 0;
    }
    // Before any other thread, which then keeps SIGINT and SIGTERM for it.
    HostWatchdog watchdog(options.timeout);
    // The pictures of a failed expect-snapshot go beside the report.
    std::string pictureDir;
    if (!options.reportFile.empty()) {
        pictureDir = boost::filesystem::path(options.reportFile).parent_path().string();
        if (pictureDir.empty()) pictureDir = ".";
    }
    HostExpectations expectations(events.all(), options.updateGolden, pictureDir,
                                  [&log](std::string_view text) { return log.convert(text); });
    log.setWatcher([&expectations](std::string_view line) { expectations.seeLog(line); });
    if (options.virtualTime) qn::QNClock::useVirtual(true);
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setSearchPaths({options.gameDir});
    const std::string writable = options.writableDir.empty() ? options.defaultWritableDir() : options.writableDir;
    files.setWritablePath(writable);
    boost::system::error_code ec;
    if (!boost::filesystem::is_directory(writable, ec)) {
        std::fprintf(stderr, "qnrun: cannot create the writable directory %s\n", writable.c_str());
        return 2;
    }
    std::unique_ptr<engine::WavFileOutput> wav;
    if (!options.audioOut.empty()) {
        wav = engine::WavFileOutput::create(options.audioOut, error);
        if (!wav) {
            std::fprintf(stderr, "qnrun: cannot write the audio file %s (%s)\n", options.audioOut.c_str(), error.c_str());
            return 2;
        }
        engine::AudioEngine::getInstance().setOutput(wav.get());
    }
    // As on the device, the virtual machine exists before the library loads
    // and outlives the program's own shutdown.
    JavaVM* javaVm = nullptr;
    if (!options.classPath.empty()) {
        javaVm = engine::JavaVmLauncher::start(options.classPath, error);
        if (!javaVm) {
            std::fprintf(stderr, "qnrun: %s\n", error.c_str());
            return 2;
        }
    }
    std::unique_ptr<WindowSession> window;
    if (options.window) {
        window = WindowSession::open(options.width, options.height, options.recordFile, error);
        if (!window) {
            std::fprintf(stderr, "qnrun: %s\n", error.c_str());
            return 2;
        }
    }
    // A window's sound goes to the sound device, unless it is recorded.
    std::unique_ptr<engine::SdlAudioOutput> speaker;
    if (window && !wav) {
        speaker = engine::SdlAudioOutput::open(error);
        if (speaker)
            engine::AudioEngine::getInstance().setOutput(speaker.get());
        else
            hostLine("no sound device (" + error + "); the game goes on silently");
    }
    Host host(options, events, log, expectations, watchdog, javaVm, window.get());
    bool ok = host.run();
    // MyGame's end ends the audio engine, which lets the output go.
    ApplicationEntry::shutdown();
    engine::AudioEngine::getInstance().setOutput(nullptr);
    engine::Director::getInstance().reset();
    if (wav && !wav->close()) {
        std::fprintf(stderr, "qnrun: cannot write the audio file %s\n", options.audioOut.c_str());
        ok = false;
    }
    if (window && !window->closeRecording()) ok = false;
    if (!log.close()) ok = false;
    const int status = host.finish(ok);
    log.setWatcher(nullptr);
    // A stopped run ends once its outputs are written: what is left is
    // teardown, and a display that stopped answering (a frozen window
    // system) would hold the window's close for good.
    if (watchdog.stopRequested()) {
        std::fflush(nullptr);
        _exit(status);
    }
    return status;
}
