// qnrun as a CI's judge: expectations in the events file, --strict on
// assets and taps, outputs that survive a timeout or a signal, and outputs
// that are never lost silently. The real program on games in a temporary
// folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "engine/render/Canvas.h"
#include "support/AudioCheck.h"
#include "support/MidCode.h"
#include "support/QnrunPath.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

namespace {

using qntest::lines;
using qntest::contains;

using Json = nlohmann::json;
namespace fs = boost::filesystem;

// The outcome of one qnrun run, filled by wait(). log and host split err.txt between them, each in
// its original order, so a test can count qnrun's own lines without the game's traces. The initial
// status of -1 is a value no finished child yields: exits give 0 to 255 and signals 129 and up.
struct Result {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::vector<std::string> log;
    std::vector<std::string> host;  // "qnrun: ..." lines
};

// A game of a sprite moved to (N, N) in frame N by a process, a hidden
// sprite, a disabled button and a sprite whose image is missing.
const char* const kOnInit = R"(
v r
v world s "#2"
v ui s "##1"
v dot s "images/dot.png"
v gone s "images/missing.png"
v shownTag n 10
v hiddenTag n 11
v goneTag n 12
v hidden s "#2/#11"
v btnTag n 5
v btn s "##1/#5"
v no n 0
v w n 100
v h n 50
v nothing s ""
v moverUrl s "script/mover.qns"
v mover
v hi s "ready"
o createStage r
o createLayer r world
o nodeCreateSprite r world shownTag dot
o nodeCreateSprite r world hiddenTag dot
o nodeShow r hidden no
o createLayer r ui
o ctrlCreateEmptyButton r ui btnTag w h nothing
o nodeSetEnable r btn no
o pCreate mover moverUrl
o trace r hi
)";

// n starts at 0 and is raised before the move, so the first pass puts the sprite at (1, 1), not
// (0, 0). moverFrame() reads that x back from a dump as a frame number; swapping the two orders
// would make every such comparison off by one.
const char* const kMover = R"(
v r
v b
v from
v got
v n n 0
v top n 1
v node s "#2/#10"
o bufCreate b
o ++ n n
o nodeSetPos r node n n
o pRecv got from b
o goto r top
)";

class QnrunCiTest : public testing::Test {
protected:
    // Builds a complete small game before each test. A skip here also skips the test body. Tests
    // that need another start script call onInit() again, which replaces the one written here.
    void SetUp() override {
        const char* path = qntest::qnrunPath();
        if (!path) GTEST_SKIP() << "QNRUN is not set";
        qnrun = path;
        engine::Canvas dot(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) dot.setPixel(x, y, {200, 120, 40, 255});
        fs::create_directories(at("game/images"));
        ASSERT_TRUE(dot.writePng(at("game/images/dot.png")));
        script("script/mover.qns", kMover);
        onInit(kOnInit);
    }

    std::string at(const std::string& relative) const { return dir.path() + "/" + relative; }
    // The url is the one scripts use; the file gets ".xml" added, so "script/mover.qns" lands in
    // game/script/mover.qns.xml.
    void script(const std::string& url, const std::string& listing) {
        dir.writeFile("game/" + url + ".xml", qntest::assemble(listing));
    }
    void onInit(const std::string& listing) { script("script/gameFrame/onInit.qns", listing); }
    // There is one events file per test, so a second call replaces the first, and the line numbers
    // in qnrun's messages count from the latest text. The returned path is what --events takes.
    std::string events(const std::string& text) {
        dir.writeFile("events.txt", text);
        return at("events.txt");
    }

    // Starts qnrun with the arguments (virtual time, a writable folder in
    // the temporary one), the game directory last; standard error to err.txt.
    pid_t start(const std::vector<std::string>& args) {
        // The caller's arguments go between the fixed options and the game directory, which has to
        // stay last.
        std::vector<std::string> all = {qnrun, "--virtual-time", "--writable", at("writable")};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(at("game"));
        const std::string out = at("out.txt"), err = at("err.txt");
        // An earlier run's log would answer waitForLog before this run began.
        fs::remove(err);
        // All strings are built before the fork, so the child only redirects its output and starts
        // the program. The parent returns at once, which lets a test send signals while qnrun
        // runs; wait() must follow to collect the child.
        pid_t pid = fork();
        if (pid == 0) {
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, STDOUT_FILENO);
            dup2(e, STDERR_FILENO);
            // execv wants an array of writable char pointers ended by a null one. They point into
            // `all`, which stays alive and unchanged until the program is replaced.
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit leaves without running the test program's exit
            // handlers or flushing its copied buffers a second time; wait() then reports 127.
            _exit(127);
        }
        return pid;
    }
    // The log is read only after the child has ended, so it is complete. Both output files are
    // overwritten by the next start(), but the Result keeps its own lines.
    Result wait(pid_t pid) {
        int raw = 0;
        Result r;
        if (waitpid(pid, &raw, 0) != pid) return r;
        // Death by SIGTERM (15) gives 128 + 15 = 143, the same number as a normal exit with 143.
        // The status alone therefore can't tell an orderly stop from a kill; tests that care also
        // read the report.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
        // The seven characters of "qnrun: " decide the list. The prefix stays on the line, so
        // searches in host see the full text.
        for (const std::string& line : lines(dir.readFile("err.txt")))
            (line.compare(0, 7, "qnrun: ") == 0 ? r.host : r.log).push_back(line);
        return r;
    }
    Result run(const std::vector<std::string>& args) { return wait(start(args)); }
    // Waits until the log has a line holding `text` (at most 30 s: a loaded
    // machine may take seconds).
    void waitForLog(const std::string& text) {
        // The failure at the end is not fatal: the caller goes on to its kill and wait(), so the
        // child is still collected.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (dir.readFile("err.txt").find(text) != std::string::npos) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no log line with " << text;
    }

    // Parsing with exceptions off turns bad or empty text into a discarded value. The check then
    // fails with the file's name, but the value is still returned, so callers can also test
    // is_discarded() themselves.
    Json json(const std::string& relative) const {
        Json doc = Json::parse(dir.readFile(relative), nullptr, false);
        EXPECT_FALSE(doc.is_discarded()) << relative;
        return doc;
    }
    // The dumped position of the moved sprite: its frame.
    static double moverFrame(const Json& node) {
        // A depth-first search that returns the x of the first node with this url. -1 means "not
        // found here" and lets the search go on with the next child; it can't be mistaken for a
        // position, since the mover's x only grows from 1.
        if (node.value("url", "") == "#2/#10") return node["position"][0].get<double>();
        if (node.contains("children"))
            for (const Json& c : node["children"])
                if (double f = moverFrame(c); f >= 0) return f;
        return -1;
    }

    qntest::TempDir dir;
    std::string qnrun;
};

TEST_F(QnrunCiTest, EachExpectationPassesAndFailsAndOneRunShowsEveryFailure) {
    // Line numbers: the events file's, as the lines name them.
    const std::string file = events(
        "2 expect-node #2/#10 exists\n"    // 1 pass
        "2 expect-node #2/#99 absent\n"    // 2 pass
        "2 expect-node #2/#10 visible\n"   // 3 pass
        "2 expect-node #2/#11 hidden\n"    // 4 pass
        "2 expect-node #2/#99 exists\n"    // 5 fail
        "2 expect-node #2/#10 absent\n"    // 6 fail
        "2 expect-node #2/#11 visible\n"   // 7 fail
        "2 expect-node #2/#10 hidden\n"    // 8 fail
        "2 expect-log ready\n"             // 9 pass: onInit's trace
        "2 expect-log not in the log\n"    // 10 fail
        "2 expect-text #2/#10 anything\n"  // 11 fail: a sprite shows no text
        "2 expect-text #2/#99 x\n"         // 12 fail
        "9 expect-node #2/#10 exists\n");  // 13 fail: never reached
    Result r = run({"--frames", "4", "--events", file, "--report", at("report.json")});
    EXPECT_EQ(r.status, 5);
    const std::vector<int> failing = {5, 6, 7, 8, 10, 11, 12, 13};
    for (int line : failing)
        EXPECT_TRUE(contains(r.host, "events.txt line " + std::to_string(line) + ": expectation failed: "))
            << line;
    EXPECT_TRUE(contains(r.host, "8 of 13 expectations failed"));
    EXPECT_TRUE(contains(r.host, "#2/#10 is a Sprite, which shows no text"));
    EXPECT_TRUE(contains(r.host, "never checked: the run ended after frame 4"));
    Json report = json("report.json");
    EXPECT_EQ(report["exitStatus"], 5);
    EXPECT_EQ(report["end"], "frames") << "the failures did not stop the run";
    EXPECT_EQ(report["frames"], 4);
    ASSERT_EQ(report["expectations"].size(), 13u);
    for (const Json& e : report["expectations"]) {
        const std::string where = e["event"];
        const int line = std::stoi(where.substr(where.find(" line ") + 6));
        const bool shouldFail = std::find(failing.begin(), failing.end(), line) != failing.end();
        EXPECT_EQ(e["passed"], !shouldFail) << where;
        EXPECT_EQ(e.contains("message"), shouldFail) << where;
    }
}

TEST_F(QnrunCiTest, ExpectTextComparesUtf8AfterConvertingAndOtherBytesAsTheyAre) {
    const char* source = std::getenv("QN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "QN_SOURCE_DIR is not set";
    // The fixture's own game is removed first, so that none of its scripts or images mix with the
    // copied example.
    fs::remove_all(at("game"));
    fs::copy(std::string(source) + "/examples/hello", at("game"), fs::copy_options::recursive);
    // The start button's title is "开始": in UTF-8, in the game's GBK, and wrong.
    const std::string file = events(
        "3 expect-text ##1/main/startBtn 开始\n"
        "3 expect-text ##1/main/startBtn \xbf\xaa\xca\xbc\n"
        "3 expect-text \"##1/main/startBtn\" 开始\n"
        "3 expect-text ##1/main/startBtn 开始了\n"
        "3 expect-log 你好, hello\n");
    Result r = run({"--frames", "3", "--events", file, "--report", at("report.json")});
    EXPECT_EQ(r.status, 5);
    ASSERT_EQ(r.host.size(), 2u) << r.host.front();
    EXPECT_NE(r.host[0].find("line 4: expectation failed: ##1/main/startBtn shows"), std::string::npos) << r.host[0];
    const Json report = json("report.json");
    EXPECT_EQ(report["expectations"][3]["message"], "##1/main/startBtn shows \"开始\", expected \"开始了\"");
    EXPECT_EQ(report["expectations"][4]["passed"], true);
}

TEST_F(QnrunCiTest, GoldenPictureMatchesWithinItsToleranceAndFailsOneStepBeyond) {
    const std::string golden = at("golden/frame.png");
    fs::create_directories(at("golden"));
    // The first run writes the golden picture from its own drawing, so the test needs no stored
    // image and depends on no particular renderer output. The second run, without --update-golden,
    // then has to match it exactly.
    Result r = run({"--frames", "3", "--update-golden", "--events", events("3 expect-snapshot " + golden + "\n")});
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.host, "golden picture written: " + golden));
    auto picture = engine::Canvas::readPng(golden);
    ASSERT_TRUE(picture);
    r = run({"--frames", "3", "--events", events("3 expect-snapshot " + golden + "\n")});
    EXPECT_EQ(r.status, 0) << "the same run draws the same pixels";
    // One channel of one pixel 6 off: within 6, beyond 5.
    engine::Canvas::Pixel p = picture->pixel(3, 2);
    // The direction keeps the value within 0 to 255: 10 becomes 16 and 250 becomes 244. Always
    // adding would turn 250 into 0 on the cast, a difference of 250 instead of 6.
    p.g = static_cast<uint8_t>(p.g < 128 ? p.g + 6 : p.g - 6);
    picture->setPixel(3, 2, p);
    ASSERT_TRUE(picture->writePng(golden));
    // The same picture is compared twice in one frame: a difference of 6 passes a tolerance of 6
    // and fails one of 5. This pins the limit as inclusive.
    const std::string file = events("3 expect-snapshot " + golden + " 6\n3 expect-snapshot " + golden + " 5\n");
    fs::create_directories(at("out"));
    r = run({"--frames", "3", "--events", file, "--report", at("out/report.json")});
    EXPECT_EQ(r.status, 5);
    ASSERT_EQ(r.host.size(), 2u);
    EXPECT_NE(r.host[0].find("line 2: expectation failed: 1 of 614400 pixels differ"), std::string::npos) << r.host[0];
    const Json report = json("out/report.json");
    EXPECT_EQ(report["expectations"][0]["passed"], true);
    const Json& failed = report["expectations"][1];
    EXPECT_EQ(failed["passed"], false);
    EXPECT_EQ(failed["golden"], golden);
    // The name is made of the report's folder, the golden picture's stem, the frame number and the
    // kind: "frame" at frame 3 gives frame.3.diff.png. Having the report in its own folder shows
    // that the pictures follow it and not the golden one.
    EXPECT_EQ(failed["diff"], at("out/frame.3.diff.png"));
    EXPECT_EQ(failed["actual"], at("out/frame.3.actual.png"));
    // The diff marks that pixel alone; the frame is the frame drawn.
    auto diff = engine::Canvas::readPng(at("out/frame.3.diff.png"));
    ASSERT_TRUE(diff);
    int red = 0;
    for (int y = 0; y < diff->height(); ++y)
        for (int x = 0; x < diff->width(); ++x) {
            const engine::Canvas::Pixel d = diff->pixel(x, y);
            if (d.r == 255 && d.g == 0 && d.b == 0) ++red;
        }
    EXPECT_EQ(red, 1);
    EXPECT_EQ(diff->pixel(3, 2).r, 255);
    auto actual = engine::Canvas::readPng(at("out/frame.3.actual.png"));
    ASSERT_TRUE(actual);
    // The golden file holds the altered green value, so the picture of the real frame must have
    // another one here. Equality would mean that the golden picture had been saved as the actual
    // one.
    EXPECT_NE(actual->pixel(3, 2).g, p.g);

    // Without a report the pictures go beside the golden one; a missing
    // golden picture fails too.
    r = run({"--frames", "3", "--events", events("3 expect-snapshot " + golden + "\n3 expect-snapshot " +
                                                 at("golden/none.png") + "\n")});
    // The golden picture still has its altered pixel, and with no tolerance given a difference of
    // 6 is too much, so both expectations of this run fail.
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(fs::exists(at("golden/frame.3.diff.png")));
    EXPECT_TRUE(contains(r.host, "cannot read the golden picture " + at("golden/none.png")));
}

TEST_F(QnrunCiTest, StrictStopsAtTheFirstFailedExpectation) {
    const std::string file = events("2 expect-node #2/#99 exists\n2 expect-node #2/#98 exists\n3 key back\n");
    Result r = run({"--strict", "--frames", "5", "--events", file, "--report", at("report.json")});
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(contains(r.host, "line 1: expectation failed"));
    EXPECT_FALSE(contains(r.host, "line 2: expectation failed: no node"));
    EXPECT_TRUE(contains(r.host, "--strict: stopped at a failed expectation"));
    const Json report = json("report.json");
    EXPECT_EQ(report["end"], "strict");
    // The expectation belongs to frame 2, but the stop comes before that frame is counted, so one
    // complete frame is reported.
    EXPECT_EQ(report["frames"], 1);
}

TEST_F(QnrunCiTest, StrictFailsOnAMissingAssetAnUnusableTapTargetAndAnUndeliveredEvent) {
    // kOnInit declares goneTag and gone but never uses them; this added order is the one that asks
    // for the missing image.
    const std::string withMissingImage = std::string(kOnInit) + "o nodeCreateSprite r world goneTag gone\n";
    struct Case {
        const char* name;
        std::string events;
        bool missingImage;
        const char* line;  // the qnrun: line that says why
    } cases[] = {
        {"missing image", "", true, "image not found: images/missing.png"},
        {"no node", "2 tap-node #2/#99\n", false, "events.txt line 1: no node at #2/#99"},
        {"hidden", "2 tap-node #2/#11\n", false, "events.txt line 1: the node at #2/#11 is hidden"},
        {"disabled", "2 touch-begin-node ##1/#5\n", false, "events.txt line 1: the node at ##1/#5 is disabled"},
        {"undelivered", "9 key back\n", false, "not delivered, the run ended at frame 4"},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so the missing image of the first case doesn't fail the
        // strict runs of the later ones.
        onInit(c.missingImage ? withMissingImage : kOnInit);
        std::vector<std::string> args = {"--frames", "4", "--report", at("report.json")};
        if (!c.events.empty()) args.insert(args.end(), {"--events", events(c.events)});
        // Without --strict: a line, and the run passes.
        Result r = run(args);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_TRUE(contains(r.host, c.line) || contains(r.log, c.line)) << c.name;
        // The second run differs from the first by this option alone, so the change of status from
        // 0 to 3 is due to it. Status 3 is kept apart from the 5 of failed expectations.
        args.push_back("--strict");
        r = run(args);
        EXPECT_EQ(r.status, 3) << c.name;
        EXPECT_TRUE(contains(r.host, c.line) || contains(r.log, c.line)) << c.name;
        const Json report = json("report.json");
        EXPECT_EQ(report["exitStatus"], 3) << c.name;
        // An undelivered event is known only once the run has ended, so this case can't stop the
        // run early and skips the checks on the early end and its single error.
        if (std::string(c.name) == "undelivered") {
            EXPECT_TRUE(contains(r.host, "--strict: 1 event was never delivered"));
            continue;
        }
        EXPECT_EQ(report["end"], "strict") << c.name;
        ASSERT_EQ(report["errors"].size(), 1u) << c.name;
        EXPECT_EQ(report["errors"][0]["kind"], c.missingImage ? "asset" : "event") << c.name;
    }
}

TEST_F(QnrunCiTest, TimeoutAndSignalsWriteEveryOutput) {
    dir.writeFile("game/sound/theme.mp3", qntest::mp3Fixture("loop48k"));
    // The request script says when the first frame's update runs.
    script("script/tick.qns", "v r\nv said s \"first update\"\no trace r said\n");
    onInit(std::string(kOnInit) +
           "v theme s \"sound/theme\"\nv loop n 1\no playMusic r theme loop\nv tick s \"script/tick.qns\"\n"
           "o requestScript r tick\n");
    struct Case {
        const char* name;
        int signal;  // 0: --timeout
        int status;
        const char* end;
    } cases[] = {{"timeout", 0, 4, "timeout"}, {"SIGTERM", SIGTERM, 143, "interrupted"}, {"SIGINT", SIGINT, 130, "interrupted"}};
    for (const Case& c : cases) {
        // Every output is deleted before each case; otherwise a file from the previous case could
        // pass for one this run never wrote.
        for (const char* f : {"report.json", "tree.json", "end.png", "sound.wav", "log.txt"}) fs::remove(at(f));
        std::vector<std::string> args = {"--report", at("report.json"), "--dump", at("tree.json"), "--snapshot",
                                         at("end.png"), "--audio-out", at("sound.wav"), "--log", at("log.txt")};
        // Time enough for frames after the start, even in a slow build.
        if (!c.signal) args.insert(args.end(), {"--timeout", "1.5"});
        // No --frames is given, so the run ends only by the timeout or the signal. Waiting for the
        // script's trace makes sure that frames have begun before the signal goes out.
        const pid_t pid = start(args);
        // A signal in the first frame: that frame still completes.
        waitForLog("first update");
        if (c.signal) kill(pid, c.signal);
        const Result r = wait(pid);
        EXPECT_EQ(r.status, c.status) << c.name;
        const Json report = json("report.json");
        EXPECT_EQ(report["end"], c.end) << c.name;
        EXPECT_EQ(report["exitStatus"], c.status) << c.name;
        // The number of complete frames differs from run to run, so the other outputs are measured
        // against the report's count and not a fixed one.
        const long frames = report["frames"];
        EXPECT_GT(frames, 0) << c.name;
        // The dump and the sound are those of the last complete frame.
        EXPECT_EQ(moverFrame(json("tree.json")), frames) << c.name;
        const qntest::Recording wav = qntest::readWav(at("sound.wav"));
        // Each complete frame must add exactly 735 sample frames: a report of 10 frames needs
        // 7350. The level check that follows rules out a recording of the right length that holds
        // only silence.
        EXPECT_EQ(wav.frames(), static_cast<std::size_t>(frames) * 735) << c.name;
        EXPECT_GT(qntest::rms(wav, 0, wav.frames()), 0.05) << c.name;
        auto end = engine::Canvas::readPng(at("end.png"));
        ASSERT_TRUE(end) << c.name;
        EXPECT_EQ(end->width(), 960);
        EXPECT_EQ(lines(dir.readFile("log.txt")).front(), "ready") << c.name;
    }
}

TEST_F(QnrunCiTest, AScriptStuckInAnEndlessLoopIsStoppedSoTheOutputsAreWritten) {
    // A one-shot script that never ends: onBack, in frame 3.
    script("script/gameFrame/onBack.qns", "v r\nv said s \"stuck\"\nv top n 1\no trace r said\no goto r top\n");
    const std::string file = events("3 background\n");
    // Signal 0 stands for the timeout case, which must end with status 4; SIGTERM must give 128 +
    // 15 = 143. With no --frames and a script that never returns, wait() would block if neither
    // stop worked.
    for (int signal : {0, SIGTERM}) {
        std::vector<std::string> args = {"--events", file, "--report", at("report.json"), "--dump", at("tree.json")};
        if (!signal) args.insert(args.end(), {"--timeout", "0.5"});
        // Outputs of an earlier run would hide a run that wrote none.
        fs::remove(at("report.json"));
        fs::remove(at("tree.json"));
        const pid_t pid = start(args);
        if (signal) {
            waitForLog("stuck");
            kill(pid, signal);
        }
        const Result r = wait(pid);
        EXPECT_EQ(r.status, signal ? 128 + signal : 4);
        // Stopped between two orders: no "did not stop" line, and the outputs.
        EXPECT_FALSE(contains(r.host, "did not stop")) << r.host.back();
        const Json report = json("report.json");
        EXPECT_EQ(report["end"], signal ? "interrupted" : "timeout");
        EXPECT_EQ(report["frames"], 2) << "the stop came before frame 3's update";
        EXPECT_EQ(report["errors"].size(), 0u) << report["errors"].dump();
        // The mover stands where frame 2 left it, in agreement with the report, so the dump holds
        // no part of the interrupted frame.
        EXPECT_EQ(moverFrame(json("tree.json")), 2);
    }
}

TEST_F(QnrunCiTest, AnOutputThatCannotBeWrittenIsAnErrorAndStatus1) {
    // On Linux /dev/full can be opened like any file, but writing to it fails for lack of space.
    // The error therefore appears only when the output is written, after the game has run, unlike
    // the missing folder at the end of this test.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    struct Case {
        const char* option;
        const char* line;
    } cases[] = {
        {"--log", "cannot write the log file /dev/full"},
        {"--dump", "cannot write the dump file /dev/full"},
        {"--report", "cannot write the report file /dev/full"},
        {"--snapshot", "cannot write the snapshot file /dev/full"},
        {"--audio-out", "cannot write the audio file /dev/full"},
    };
    for (const Case& c : cases) {
        const Result r = run({"--frames", "3", c.option, "/dev/full"});
        EXPECT_EQ(r.status, 1) << c.option;
        EXPECT_TRUE(contains(r.host, c.line)) << c.option;
        EXPECT_EQ(r.log.front(), "ready") << c.option << ": the log goes on on standard error";
    }
    // Found before anything runs: a folder that is not there.
    const Result r = run({"--frames", "3", "--dump", at("no/such/tree.json")});
    // Status 2 with an empty log means that the run was refused before any script started; status
    // 1 above means that it ran and an output failed.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.log.empty());
    ASSERT_EQ(r.host.size(), 1u);
    EXPECT_NE(r.host[0].find("cannot write the dump file " + at("no/such/tree.json")), std::string::npos);
}

TEST_F(QnrunCiTest, OnePathForTwoOutputsIsRefused) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--dump", at("a.json"), "--report", at("a.json")}, 2},
        {{"--log", at("x/../a.txt"), "--snapshot", at("a.txt")}, 2},
        {{"--events", events("5 key back\n"), "--dump", at("events.txt")}, 2},
        {{"--dump", "/dev/null", "--report", "/dev/null", "--log", "/dev/null"}, 0},
    };
    // The path x/../a.txt can only be resolved through a folder x that exists.
    fs::create_directories(at("x"));
    // The link points to a file that isn't there yet, because the refused runs write nothing. Its
    // target has to be followed all the same for the last check to find the clash.
    fs::create_symlink(at("a.json"), at("link.json"));
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // With the two frame arguments in front, args[3] is the case's first path, which names the
        // case in a failure. For the third case that is the events file, an input that an output
        // may not overwrite either.
        args.insert(args.begin(), {"--frames", "2"});
        const Result r = run(args);
        EXPECT_EQ(r.status, c.status) << args[3];
        if (c.status == 2) {
            ASSERT_EQ(r.host.size(), 1u);
            EXPECT_NE(r.host[0].find("name the same file"), std::string::npos) << r.host[0];
            EXPECT_TRUE(r.log.empty());
        }
    }
    const Result r = run({"--frames", "2", "--dump", at("link.json"), "--report", at("a.json")});
    EXPECT_EQ(r.status, 2) << "a link to the other output";
}

TEST_F(QnrunCiTest, ReplacementWritesThroughALinkAndStraightToADeviceOrAPipe) {
    // A link stays a link; its target gets the dump.
    dir.writeFile("target.json", "old");
    fs::create_symlink(at("target.json"), at("link.json"));
    Result r = run({"--frames", "2", "--dump", at("link.json")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::is_symlink(at("link.json")));
    EXPECT_FALSE(json("target.json").is_discarded());

    // A pipe is written straight, never renamed over.
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    std::string piped;
    // Opening a pipe blocks until the other end is open too, and run() returns only when qnrun has
    // ended, so the reading needs its own thread. It finishes at end of file, when the writer
    // closes the pipe.
    std::thread reader([&] {
        std::ifstream in(at("pipe"), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        piped = all.str();
    });
    r = run({"--frames", "2", "--report", at("pipe")});
    // The join has to come before `piped` is read, as the reader thread writes that string without
    // a lock.
    reader.join();
    EXPECT_EQ(r.status, 0);
    struct stat st {};
    ASSERT_EQ(lstat(at("pipe").c_str(), &st), 0);
    // lstat looks at the path itself. Had the report been written to a temporary file and renamed
    // into place, a regular file would stand here instead of the pipe.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(Json::parse(piped, nullptr, false).is_discarded()) << piped;

    // A device node of our own: the null device takes the dump, the full one
    // fails it; both stay devices.
    if (mknod(at("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0 ||
        mknod(at("full").c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make device nodes here";
    r = run({"--frames", "2", "--dump", at("null")});
    EXPECT_EQ(r.status, 0);
    r = run({"--frames", "2", "--report", at("full")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.host, "cannot write the report file " + at("full")));
    // A failed write must leave the device in place as well as a successful one, so both nodes are
    // checked for type and major number.
    for (const char* node : {"null", "full"}) {
        ASSERT_EQ(lstat(at(node).c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << node;
        EXPECT_EQ(major(st.st_rdev), 1u) << node;
    }
    // No file with ".qnrun-" in its name may be left in the folder, not even after the write that
    // failed.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".qnrun-"), std::string::npos) << e.path();
}

TEST_F(QnrunCiTest, TheEventsReaderListsEveryBadLine) {
    const std::string file = events(
        "1 expect-node #2/#10 shown\n"
        "2 key back\n"
        "3 expect-text\n"
        "4 expect-log\n"
        "5 expect-snapshot\n"
        "6 expect-snapshot a.png 256\n"
        "7 expect-nothing\n"
        "8 expect-text \"#2/#10\"x y\n");
    const Result r = run({"--frames", "3", "--events", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.log.empty());
    ASSERT_EQ(r.host.size(), 7u);
    const int bad[] = {1, 3, 4, 5, 6, 7, 8};
    for (std::size_t i = 0; i < r.host.size(); ++i)
        EXPECT_NE(r.host[i].find("events.txt line " + std::to_string(bad[i]) + ": "), std::string::npos) << r.host[i];
}

}  // namespace
