// qnrun end to end: the real program on a game directory in a temporary
// folder, its exit status, standard error (the log) and the files it writes.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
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

using qntest::quote;
using qntest::lines;
using qntest::contains;

// Listing of a minimal script that logs one line: r takes the order's result and w holds the text.
// The word goes between the quotes as it is. The listing ends with a newline and leaves r
// declared, so a caller can append more orders that use r, as the quitGame test does.
std::string tracer(const std::string& word) { return "v r\nv w s \"" + word + "\"\no trace r w\n"; }

using Json = nlohmann::json;

// The child of a dumped node with the kind and tag, or null.
const Json* child(const Json& node, const std::string& kind, int tag) {
    // Looks at direct children only and returns the first match, so a path down the tree takes one
    // call a level. A leaf without a "children" key gives null here, as does a value that is no
    // object. The pointer returned points into the caller's document, which therefore has to stay
    // alive in a named variable.
    auto children = node.find("children");
    if (children == node.end()) return nullptr;
    // A child without a tag field reads as -2 rather than -1, because -1 is a tag the dumps really
    // carry and the tests ask for. With -1 as the default, a node with no tag field would match
    // those lookups.
    for (const Json& c : *children)
        if (c.value("kind", "") == kind && c.value("tag", -2) == tag) return &c;
    return nullptr;
}

// One finished run as the tests see it. Standard output is not part of it: that goes to out.txt,
// which the --version test reads itself.
struct Result {
    // The exit status as the shell reports it; -1 stands for a shell that did not exit normally. A
    // qnrun ended by a signal can also show up as the shell's 128 plus the signal number, so a
    // crash still differs from the small statuses the tests expect.
    int status = -1;
    std::vector<std::string> log;   // standard error: the game's log lines
    std::vector<std::string> host;  // standard error: qnrun's own lines ("qnrun: ...")
};

// googletest makes a new fixture object for each test, so each test has its own temporary folder.
// The runs within one test share it: the game, the writable directory and events.txt carry over
// from run to run, while out.txt and err.txt are written afresh.
class QnrunTest : public testing::Test {
protected:
    // Without the program's path the test is skipped, not failed. GTEST_SKIP returns from this
    // method only; googletest then leaves out the test body, but an overriding SetUp goes on
    // unless it checks IsSkipped().
    void SetUp() override {
        const char* path = qntest::qnrunPath();
        if (!path) GTEST_SKIP() << "QNRUN is not set";
        qnrunPath = path;
    }
    // A script of the game directory from a listing.
    void script(const std::string& url, const std::string& listing) {
        // The file is the script's URL with .xml added, so script/key.qns is written to
        // game/script/key.qns.xml. The scripts themselves and the orders that name them keep using
        // the URL without .xml. Writing the same URL again replaces the script for the next run.
        game.writeFile("game/" + url + ".xml", qntest::assemble(listing));
    }
    void onInit(const std::string& listing) { script("script/gameFrame/onInit.qns", listing); }
    // Full path for the command line, event lines and Boost calls. The folder's own writeFile and
    // readFile take the relative part instead, so path("a.json") and readJson("a.json") mean the
    // same file.
    std::string path(const std::string& relative) const { return game.path() + "/" + relative; }
    std::string eventsFile(const std::string& text) {
        game.writeFile("events.txt", text);
        return path("events.txt");
    }

    // Runs qnrun with the arguments, the game directory last; the writable
    // directory is inside the temporary folder unless the arguments name one.
    Result run(std::vector<std::string> args, bool defaultWritable = false) {
        // The command goes through a shell, so the program, each argument and each path are
        // quoted; several tests use file names with a blank or node URLs with a #, which the shell
        // would otherwise split or take as a comment. Virtual time is on for every run made here.
        std::string command = quote(qnrunPath) + " --virtual-time";
        // An assignment in front of a command sets the variable for that command alone, so the
        // test process and later runs keep their own environment.
        if (defaultWritable) command = "XDG_DATA_HOME=" + quote(path("data")) + " " + command;
        bool writable = defaultWritable;
        for (const auto& a : args) {
            command += " " + quote(a);
            // Recognises the option only as an argument of its own, so a test that picks the
            // directory passes "--writable" and the path separately. Otherwise the default below
            // would be added as well.
            writable = writable || a == "--writable";
        }
        if (!writable) command += " --writable " + quote(path("writable"));
        // The redirections truncate both files, so what is read back afterwards belongs to this
        // run only, even when a test calls run() several times.
        command += " " + quote(path("game")) + " >" + quote(path("out.txt")) + " 2>" + quote(path("err.txt"));
        int raw = std::system(command.c_str());
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // Sorts standard error by its seven-character prefix, which stays in the stored line.
        // Comparing from position 0 is defined even for an empty line, which then counts as the
        // game's: a script that traces an empty string gives one "" entry in log. The order
        // between host lines and log lines is lost.
        for (const std::string& line : lines(game.readFile("err.txt")))
            (line.compare(0, 7, "qnrun: ") == 0 ? r.host : r.log).push_back(line);
        return r;
    }

    // Parsing without exceptions turns bad input into a discarded value. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value, so after a failure the
    // caller still goes on with that discarded document.
    Json readJson(const std::string& relative) const {
        Json doc = Json::parse(game.readFile(relative), nullptr, false);
        EXPECT_FALSE(doc.is_discarded()) << relative;
        return doc;
    }

    // Holds everything a test reads or writes: the game itself lies in its game subfolder, with
    // dumps, reports, events and the writable directory beside it rather than inside it.
    qntest::TempDir game;
    std::string qnrunPath;
};

}  // namespace

// The init trace in the game is the witness: an empty log shows that the events file was refused
// before onInit ran.
TEST_F(QnrunTest, MalformedEventLineStopsBeforeAnythingRuns) {
    onInit(tracer("init"));
    // The cases cover a frame number that is missing its event, is no integer or is negative, too
    // few and too many arguments, coordinates that are no finite number, an unknown key, an
    // unknown event, and dump or snapshot without a file.
    const char* bad[] = {
        "0 tap 1 2",       "x tap 1 2",    "1.5 tap 1 2",  "1 tap 1",     "1 tap 1 2 3", "1 touch-move a 2",
        "1 tap 1 inf",     "1 key home",   "1 key",        "1 fly",       "1",           "1 dump",
        "1 quit now",      "1 background 2", "-1 quit",       "1 snapshot",
    };
    for (const char* line : bad) {
        Result r = run({"--frames", "3", "--events", eventsFile(std::string("1 tap 5 5\n# fine\n") + line + "\n")});
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_TRUE(r.log.empty()) << line;
        ASSERT_EQ(r.host.size(), 1u) << line;
        EXPECT_NE(r.host[0].find("events.txt line 3"), std::string::npos) << r.host[0];
        EXPECT_NE(r.host[0].find(line), std::string::npos) << r.host[0];
    }
}

// The script reads the stored value, traces it and only then writes "seen", so each run logs what
// the run before it left behind.
TEST_F(QnrunTest, StoredSettingsSurviveARestartWithTheSameWritableDirectory) {
    onInit(R"(
        v r
        v k s "visits"
        v before
        v seen s "seen"
        o localGet before k
        o trace r before
        o localSet r k seen
    )");
    // One empty line is expected, not an empty log: nothing is stored yet and the trace still
    // prints. This run stores "seen", and the next one finds it because both use the default
    // writable directory of the fixture.
    EXPECT_EQ(run({"--frames", "1"}).log, (std::vector<std::string>{""}));
    EXPECT_EQ(run({"--frames", "1"}).log, (std::vector<std::string>{"seen"}));
    // Neither level of this directory exists yet. Exit status 0 and an empty value show that qnrun
    // can start there and that the setting stored before does not leak into another directory.
    Result other = run({"--frames", "1", "--writable", path("elsewhere/deeper")});
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.log, (std::vector<std::string>{""}));
}

// The second argument of run() leaves --writable out and points XDG_DATA_HOME into the temporary
// folder, so the test does not touch the real user's data directory.
TEST_F(QnrunTest, DefaultWritableDirectoryIsMadeUnderTheUserDataDirectory) {
    onInit("v r\nv d\no localDir d\no trace r d\n");
    Result r = run({"--frames", "1"}, true);
    EXPECT_EQ(r.status, 0);
    // An exact text comparison, including the slash at the end that the script gets back from
    // localDir.
    EXPECT_EQ(r.log, (std::vector<std::string>{path("data") + "/qnrun/game/"}));
    EXPECT_TRUE(boost::filesystem::is_directory(path("data/qnrun/game")));
}

TEST_F(QnrunTest, BackgroundAndForegroundRunTheLifeCycleScripts) {
    onInit(tracer("init"));
    script("script/gameFrame/onBack.qns", tracer("back"));
    script("script/gameFrame/onFore.qns", tracer("fore"));
    // The file is deliberately not in frame order: the background of frame 3 stands after the
    // foreground of frame 4. The expected log has both "back" lines before "fore", so events are
    // delivered by frame. It also shows that a second background without a foreground between runs
    // the script again.
    Result r = run({"--frames", "5", "--events", eventsFile("2 background\n4 foreground\n3 background\n")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, (std::vector<std::string>{"init", "back", "back", "fore"}));
}

TEST_F(QnrunTest, BackKeyRunsItsScriptAndMenuWithoutOneDoesNothing) {
    onInit(R"(
        v r
        v key s "back"
        v url s "script/key.qns"
        o createStage r
        o setKeyCallback r key url
    )");
    script("script/key.qns", tracer("back pressed"));
    // Only the back key has a callback. The menu key of frame 2 has to pass without a trace or an
    // error line, so the single log line can come only from frame 3.
    Result r = run({"--frames", "5", "--events", eventsFile("2 key menu\n3 key back\n")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, (std::vector<std::string>{"back pressed"}));
}

TEST_F(QnrunTest, QuitEventEndsTheRunBeforeLaterEvents) {
    onInit(R"(
        v r
        v key s "back"
        v url s "script/key.qns"
        o createStage r
        o setKeyCallback r key url
    )");
    script("script/key.qns", tracer("back pressed"));
    // There is no --frames here, so the quit event is what ends the run. The key one frame later
    // has a script that would trace, and the empty log shows that it was not delivered.
    Result r = run({"--events", eventsFile("3 quit\n4 key back\n")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.log.empty());
}

TEST_F(QnrunTest, QuitGameEndsAnOpenEndedRun) {
    onInit(R"(
        v r
        v url s "script/quit.qns"
        o createStage r
        o requestScript r url
    )");
    // The trace stands before quitGame, so the log proves that the script ran up to the quit.
    // Nothing else ends this run: it has a stage, no --frames and no events.
    script("script/quit.qns", tracer("bye") + "o quitGame r\n");
    Result r = run({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, (std::vector<std::string>{"bye"}));
}

// The frame rate comes from initGame, not from the command line. The script reads the tick before
// and after a delay of one frame and traces the difference.
TEST_F(QnrunTest, VirtualTimeAdvancesByTheFrameRateTheGameSets) {
    // A run script that traces how much script time one frame's delay took.
    onInit(R"(
        v r
        v w n 960
        v h n 640
        v t n 2
        v fps n 30
        v url s "script/clock.qns"
        o initGame r w h t fps
        o createStage r
        o runScript r url
    )");
    script("script/clock.qns", R"(
        v r
        v t0
        v t1
        v dt
        v one n 1
        o tick t0
        o delay r one
        o tick t1
        o - dt t1 t0
        o trace r dt
    )");
    Result r = run({"--frames", "5"});
    // An ASSERT, since the next line indexes the log. Five frames leave room for the delay to
    // finish, yet the script traces once. At 30 frames a second one frame is 1000 / 30 = 33.333
    // ms; the small tolerance allows for the number having passed through text.
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_NEAR(std::stod(r.log[0]), 1000.0 / 30, 1e-3);
}

TEST_F(QnrunTest, SizeIsTheFrameSizeOfTheSurface) {
    onInit("v r\nv w\nv h\no getFrameSize r w h\no trace r w\no trace r h\n");
    // The first run has no --size, so it pins the default surface of 960 by 640.
    EXPECT_EQ(run({"--frames", "1"}).log, (std::vector<std::string>{"960", "640"}));
    EXPECT_EQ(run({"--frames", "1", "--size", "1280x720"}).log, (std::vector<std::string>{"1280", "720"}));
    // In turn: no x at all, a zero width, a missing width, a missing height, a negative width, and
    // letters after a number. Each has to be refused as a usage error with a single line from the
    // host.
    for (const char* bad : {"1280", "0x720", "x720", "1280x", "-5x5", "12ax5"}) {
        Result r = run({"--size", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.host.size(), 1u) << bad;
    }
}

// Compares a dump taken by an event in frame 1 with the one written on exit, where the key script
// of frame 3 has added a node in between.
TEST_F(QnrunTest, DumpEventsAndTheExitDumpShowTheTreeOfTheirMoment) {
    onInit(R"(
        v r
        v five s "#5"
        v key s "back"
        v url s "script/key.qns"
        o createStage r
        o createLayer r five
        o setKeyCallback r key url
    )");
    // The back script adds a node, then quits: the exit dump still shows it.
    script("script/key.qns", "v r\nv six s \"#6\"\no createLayer r six\no quitGame r\n");
    // The event's file name contains a blank, so this also checks that a dump event takes the rest
    // of its line as the path.
    Result r = run({"--dump", path("end.json"), "--events",
                    eventsFile("1 dump " + path("first dump.json") + "\n3 key back\n")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.log.empty());
    for (const char* file : {"first dump.json", "end.json"}) {
        Json scene = readJson(file);
        EXPECT_EQ(scene.value("kind", ""), "Scene") << file;
        const Json* gameLayer = child(scene, "GameLayer", 99);
        ASSERT_NE(gameLayer, nullptr) << file;
        EXPECT_NE(child(*gameLayer, "LockScreenLayer", 999), nullptr);
        EXPECT_NE(child(*gameLayer, "GuideLayer", 998), nullptr);
        EXPECT_NE(child(*gameLayer, "Node", 5), nullptr);
        // Node 6 has to be missing in the first dump and present in the last, so one line states
        // both expectations: the comparison is true when presence agrees with the file being
        // end.json.
        EXPECT_EQ(child(*gameLayer, "Node", 6) != nullptr, std::string(file) == "end.json") << file;
    }
}

// A check box serves as the tap detector: each tap that reaches it flips its selected field, and a
// dump after each tap records the state. The back and menu keys are bound to scripts that lock and
// unlock the screen.
TEST_F(QnrunTest, TapsReachTheUiUntilTheScreenIsLocked) {
    const char* source = std::getenv("QN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "QN_SOURCE_DIR is not set";
    // copy_file does not create folders, so the image folder has to exist first.
    boost::filesystem::create_directories(path("game/images"));
    boost::filesystem::copy_file(std::string(source) + "/examples/hello/images/panel.png", path("game/images/panel.png"));
    game.writeFile("game/ui/box.json", R"({"type": "ui-layout", "version": 1, "root": {"kind": "Widget",
        "size": [960, 640], "anchor": [0, 0], "children": [{"kind": "CheckBox", "tag": 5,
        "background": "images/panel.png", "position": [100, 100]}]}})");
    onInit(R"(
        v r
        v ui s "##1"
        v name s "box"
        v file s "ui/box.json"
        v back s "back"
        v lock s "script/lock.qns"
        v menu s "menu"
        v unlock s "script/unlock.qns"
        o createStage r
        o createLayer r ui
        o loadUI r ui name file
        o setKeyCallback r back lock
        o setKeyCallback r menu unlock
    )");
    script("script/lock.qns", "v r\nv one n 1\no lockScreen r one\n");
    script("script/unlock.qns", "v r\nv zero n 0\no lockScreen r zero\n");
    // Toggled by the first tap, kept while locked, toggled again once unlocked.
    const std::string events = "2 tap 100 100\n3 dump " + path("a.json") + "\n4 key back\n6 tap 100 100\n7 dump " +
                               path("b.json") + "\n8 key menu\n10 tap 100 100\n11 dump " + path("c.json") + "\n";
    // The dumps follow the taps by one frame, and the frames left free after each key let its
    // script take effect before the next tap.
    Result r = run({"--frames", "12", "--events", eventsFile(events)});
    EXPECT_EQ(r.status, 0);
    // The streamed r.log[0] is evaluated only when the check fails, that is when the log has at
    // least one line.
    EXPECT_TRUE(r.log.empty()) << r.log[0];
    // The box starts unselected. Tap one selects it, tap two is swallowed by the lock and leaves
    // it selected, tap three clears it. Had the lock let the second tap through, b.json would say
    // false and c.json true.
    const std::pair<const char*, bool> expected[] = {{"a.json", true}, {"b.json", true}, {"c.json", false}};
    for (const auto& [file, selected] : expected) {
        const Json tree = readJson(file);
        const Json* gameLayer = child(tree, "GameLayer", 99);
        ASSERT_NE(gameLayer, nullptr);
        const Json* ui = child(*gameLayer, "UILayer", 1);
        ASSERT_NE(ui, nullptr);
        // Two untagged levels follow each other, both dumped with tag -1: first the UI layer's own
        // root, then the root widget of the loaded layout. The check box is a child of the second.
        const Json* root = child(*ui, "Widget", -1);
        ASSERT_NE(root, nullptr);
        const Json* box = child(*root, "Widget", -1);
        ASSERT_NE(box, nullptr);
        const Json* check = child(*box, "CheckBox", 5);
        ASSERT_NE(check, nullptr);
        // A missing field would read as unselected, so the two dumps that expect true also prove
        // that the field is written.
        EXPECT_EQ(check->value("selected", false), selected) << file;
    }
}

// Covers both kinds of target a node event can name: a button found by names under a UI layer
// (##1/main/okBtn) and a sprite found by tags (#2/#10). Button and hero stand far apart, so each
// touch has one possible receiver.
TEST_F(QnrunTest, NodeEventsTapTheCentreOfTheNodeTheUrlNames) {
    const char* source = std::getenv("QN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "QN_SOURCE_DIR is not set";
    boost::filesystem::create_directories(path("game/images"));
    for (const char* image : {"button_normal.png", "hero.png"})
        boost::filesystem::copy_file(std::string(source) + "/examples/hello/images/" + image,
                                     path(std::string("game/images/") + image));
    game.writeFile("game/ui/ok.json", R"({"type": "ui-layout", "version": 1, "root": {"kind": "Widget",
        "size": [960, 640], "anchor": [0, 0], "children": [{"kind": "Button", "name": "okBtn", "tag": 3,
        "normal": "images/button_normal.png", "position": [700, 500]}]}})");
    onInit(R"(
        v r
        v zero n 0
        v ui s "##1"
        v name s "main"
        v file s "ui/ok.json"
        v ev s "script/ev.qns"
        v btn s "##1/main/okBtn"
        v world s "#2"
        v heroTag n 10
        v heroImage s "images/hero.png"
        v hero s "#2/#10"
        v heroX n 300
        v heroY n 260
        v root s ""
        v touchTag n 3
        v p
        v pUrl s "script/toucher.qns"
        o createStage r
        o lockTouchLayer r zero
        o createLayer r ui
        o loadUI r ui name file
        o ctrlBind r ev btn
        o createLayer r world
        o nodeCreateSprite r world heroTag heroImage
        o nodeSetPos r hero heroX heroY
        o createTouchLayer r root touchTag
        o pCreate p pUrl
    )");
    // The button's script traces the event kind, read as the first 32-bit number of its buffer. In
    // the toucher script below, poll is the zero-based index of an order: 0 is nodeSetTouchEvent,
    // 1 is bufCreate, 2 is pRecv. Going to 2 repeats the receiving without repeating the setup, so
    // adding an order before pRecv means changing that number. The five doubles are read in the
    // order kind, phase, tag, x, y.
    script("script/ev.qns", "v r\nv b\nv kind\no in b\no bufReadUint32 kind b\no trace r kind\n");
    // Traces "touch KIND,PHASE,TAG,X,Y" for each message of its hero.
    script("script/toucher.qns", R"(
        v r
        v u s "#2/#10"
        v one n 1
        v b
        v got
        v from
        v idle
        v kind
        v phase
        v tag
        v x
        v y
        v line
        v pre s "touch "
        v sep s ","
        v poll n 2
        o nodeSetTouchEvent r u one
        o bufCreate b
        o pRecv got from b
        o ! idle got
        o if_goto r idle poll
        o bufReadDouble kind b
        o bufReadDouble phase b
        o bufReadDouble tag b
        o bufReadDouble x b
        o bufReadDouble y b
        o + line pre kind
        o + line line sep
        o + line line phase
        o + line line sep
        o + line line tag
        o + line line sep
        o + line line x
        o + line line sep
        o + line line y
        o trace r line
        o goto r poll
    )");
    // The second event names a node that does not exist, and the run is still expected to go on
    // and exit with 0. The last event has extra blanks on both sides of its URL, which must not
    // become part of it. UTF-8 output is needed because the expected host line contains Chinese
    // text.
    Result r = run({"--frames", "8", "--utf8", "--events",
                    eventsFile("2 tap-node ##1/main/okBtn\n5 tap-node ##9\n6 touch-begin-node #2/#10\n"
                               "7 touch-end-node   #2/#10  \n")});
    EXPECT_EQ(r.status, 0);
    // Four lines: the press and release of the button (0 and 2), then the begin and end of the
    // hero's touch. The ASSERT guards the indexing below.
    ASSERT_EQ(r.log.size(), 4u) << testing::PrintToString(r.log);
    EXPECT_EQ(r.log[0], "0");
    EXPECT_EQ(r.log[1], "2");
    // The host's own line, not the game's.
    ASSERT_EQ(r.host.size(), 1u) << testing::PrintToString(r.host);
    EXPECT_NE(r.host[0].find("events.txt line 2: no node at ##9: ##9 中节点 ##9 不存在"), std::string::npos) << r.host[0];
    // The hero (64 x 96) is centred on its position.
    EXPECT_EQ(r.log[2], "touch 2,0,10,300,260");
    // Same kind, tag and point as the line before; only the phase differs, 0 for the begin and 2
    // for the end.
    EXPECT_EQ(r.log[3], "touch 2,2,10,300,260");
}

TEST_F(QnrunTest, NodeEventsNeedAUrl) {
    onInit(tracer("init"));
    // The middle case has nothing but blanks after the event's name, which has to count as no URL
    // at all.
    for (const char* line : {"1 tap-node", "1 touch-begin-node  ", "1 touch-end-node"}) {
        Result r = run({"--frames", "1", "--events", eventsFile(std::string(line) + "\n")});
        EXPECT_EQ(r.status, 2) << line;
        ASSERT_EQ(r.host.size(), 1u) << line;
        EXPECT_NE(r.host[0].find("takes a node URL"), std::string::npos) << r.host[0];
    }
}

TEST_F(QnrunTest, HelloExampleAnswersTapsOnItsButtonAndItsHero) {
    const char* source = std::getenv("QN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "QN_SOURCE_DIR is not set";
    // Nothing has been written to the game folder in this test, so the copy creates it and holds
    // the example alone.
    boost::filesystem::copy(std::string(source) + "/examples/hello", path("game"),
                            boost::filesystem::copy_options::recursive);
    Result r = run({"--utf8", "--frames", "40", "--events",
                    eventsFile("10 tap-node ##1/main/startBtn\n20 tap-node #2/#10\n30 key back\n")});
    EXPECT_EQ(r.status, 0);
    // The example logs other lines too, so only those of the button and the hero are kept, by
    // prefix. Their order is still checked: the tap of frame 10 before the tap of frame 20, each
    // as a begin and an end.
    std::vector<std::string> taps;
    for (const std::string& line : r.log)
        if (line.rfind("start button", 0) == 0 || line.rfind("hero touched", 0) == 0) taps.push_back(line);
    EXPECT_EQ(taps, (std::vector<std::string>{"start button: event 0 (start)", "start button: event 2 (start)",
                                              "hero touched: phase 0 at 300,260", "hero touched: phase 2 at 300,260"}));
}

// The two failures differ in status and in the log: 2 with no trace when the problem is found up
// front, 1 with the init trace when it appears after the game has run.
TEST_F(QnrunTest, UnwritableDumpIsAnErrorBeforeOrAfterTheRun) {
    onInit(tracer("init"));
    // A folder that is not there is seen before anything runs.
    Result r = run({"--frames", "2", "--dump", path("missing/dir/tree.json")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.log.empty());
    ASSERT_FALSE(r.host.empty());
    EXPECT_NE(r.host.back().find("missing/dir/tree.json"), std::string::npos);
    // A full disk only when the dump is written.
    r = run({"--frames", "2", "--dump", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, (std::vector<std::string>{"init"}));
    ASSERT_FALSE(r.host.empty());
    EXPECT_NE(r.host.back().find("/dev/full"), std::string::npos);
}

TEST_F(QnrunTest, HelloExampleBuildsItsScreenAndQuitsOnTheBackKey) {
    const char* source = std::getenv("QN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "QN_SOURCE_DIR is not set";
    boost::filesystem::copy(std::string(source) + "/examples/hello", path("game"),
                            boost::filesystem::copy_options::recursive);
    Result r = run({"--frames", "60", "--utf8", "--dump", path("tree.json")});
    EXPECT_EQ(r.status, 0);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log[0], "你好, hello from the game core");

    // The tree has to outlive all the pointers below, which point into it.
    const Json tree = readJson("tree.json");
    const Json* gameLayerNode = child(tree, "GameLayer", 99);
    ASSERT_NE(gameLayerNode, nullptr);
    const Json& gameLayer = *gameLayerNode;
    const Json* ui = child(gameLayer, "UILayer", 1);
    ASSERT_NE(ui, nullptr);
    const Json* root = child(*ui, "Widget", -1);
    ASSERT_NE(root, nullptr);
    const Json* main = child(*root, "Widget", 1);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->value("name", ""), "main");
    const Json* title = child(*main, "TextLabel", 2);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->value("text", ""), "你好, hello");
    const Json* world = child(gameLayer, "Node", 2);
    ASSERT_NE(world, nullptr);
    const Json* hero = child(*world, "Sprite", 10);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->value("image", ""), "images/hero.png");
    // JSON numbers compare by value, so it does not matter whether the dump writes 300 or 300.0.
    // The empty array as default makes a missing position fail.
    EXPECT_EQ(hero->value("position", Json::array()), Json::array({300.0, 260.0}));
    // The armature loops over its two movements, so it never completes.
    const Json* waver = child(*world, "Armature", 13);
    ASSERT_NE(waver, nullptr);
    EXPECT_EQ(waver->value("animation", ""), "hero");
    EXPECT_NE(waver->value("movement", ""), "") << "its data loaded";
    // The default is the opposite of what is expected, so a dump without the field fails instead
    // of passing by accident.
    EXPECT_EQ(waver->value("complete", true), false);
    EXPECT_EQ(waver->value("position", Json::array()), Json::array({480.0, 200.0}));
    EXPECT_NE(child(gameLayer, "GameTouchLayer", 3), nullptr);

    // 600 frames are only an upper bound; the back key in frame 5 is meant to end the run long
    // before. The example and the writable directory are those of the first run.
    r = run({"--frames", "600", "--events", eventsFile("5 key back\n")});
    EXPECT_EQ(r.status, 0);
    // The example's echo client may still be connecting when the game quits;
    // its failed start is then reported by the shutdown, after the goodbye.
    while (!r.log.empty() && r.log.back().find("echo server") != std::string::npos) r.log.pop_back();
    // Checked again because the loop above removes lines and could have emptied the log.
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.back(), "back key: goodbye");
}

namespace {

// onInit builds the stage and starts the run script, which the stage then
// runs once a frame.
const char* const kStageAndRunScript = R"(
    v r
    v url s "script/run.qns"
    o createStage r
    o runScript r url
)";

}  // namespace

TEST_F(QnrunTest, StrictStopsAtTheFirstScriptErrorOfEachKind) {
    // One way a script can fail, with the scripts that provoke it and what the run should say
    // about it.
    struct Case {
        const char* what;
        const char* onInit;
        const char* run;   // script/run.qns
        const char* text;  // in the last log line
        // 0 when the error happens in onInit, before the first frame; 1 when it happens in the run
        // script that the first frame executes. The same number is expected in the host's message
        // and in the report's frames field.
        long frame;        // of the stop
    };
    const Case cases[] = {
        {"an order's error", kStageAndRunScript,
         "v r\nv a n 1\nv zero n 0\nv w s \"x\"\no trace r w\no / r a zero\n", "api /() / 除0出错", 1},
        {"an uncaught throw", kStageAndRunScript, "v r\nv m s \"boom\"\no throw r m\n", "api throw() boom", 1},
        {"an order that is not registered", kStageAndRunScript, "v r\nv w s \"x\"\no tracee r w\n",
         "api tracee() not reg", 1},
        {"a script that cannot be loaded", "v r\nv url s \"script/missing.qns\"\no createStage r\no runScript r url\n",
         "", "错误：加载 script/missing.qns 错误", 0},
        {"a cannot-call in onInit", "v r\nv url s \"script/run.qns\"\no createStage r\no joinRequestScript r url\n",
         "v r\n", "错误：script/gameFrame/onInit.qns 中不能调用 joinRequestScript()", 0},
    };
    for (const Case& c : cases) {
        onInit(c.onInit);
        // An empty run script means the case does not need one; the missing-script case names a
        // URL that no case ever writes.
        if (*c.run) script("script/run.qns", c.run);
        // A process that traces every frame shows that nothing runs after the stop.
        Result r = run({"--strict", "--utf8", "--frames", "5", "--report", path("report.json")});
        // Status 3 is kept for the strict stop, apart from 2 for bad arguments and 1 for output
        // that cannot be written.
        EXPECT_EQ(r.status, 3) << c.what;
        ASSERT_FALSE(r.log.empty()) << c.what;
        // The error has to be the last log line, so this also checks that no further game output
        // follows the stop.
        EXPECT_NE(r.log.back().find(c.text), std::string::npos) << c.what << ": " << r.log.back();
        EXPECT_TRUE(contains(r.host, "--strict: stopped at the first script error, in frame " + std::to_string(c.frame)))
            << c.what;
        const Json report = readJson("report.json");
        EXPECT_EQ(report.value("end", ""), "strict") << c.what;
        EXPECT_EQ(report.value("exitStatus", -1), 3) << c.what;
        EXPECT_EQ(report.value("frames", -1), c.frame) << c.what;
        // Exactly one error with a count of 1: five frames were allowed, and the run script would
        // have failed again had they been run.
        ASSERT_EQ(report["errors"].size(), 1u) << c.what;
        EXPECT_EQ(report["errors"][0].value("count", 0), 1) << c.what;
        // The game's own text has no meaning of the system's beside it.
        if (std::string(c.what) == "an uncaught throw") {
            EXPECT_FALSE(report["errors"][0].contains("meaning"));
        }

        // Without --strict the game's errors leave the status alone.
        Result loose = run({"--utf8", "--frames", "3"});
        // The same game, now over three frames: the error is still logged, but it may stand
        // anywhere in the log and the run ends normally.
        EXPECT_EQ(loose.status, 0) << c.what;
        EXPECT_TRUE(contains(loose.log, c.text)) << c.what;
    }
}

// Strict mode must react to errors that escape a script, not to each throw. Here the throw lies
// between try and catch, and the trace after it proves that the script went on.
TEST_F(QnrunTest, StrictRunsOnPastAnErrorTheScriptCatches) {
    onInit(kStageAndRunScript);
    script("script/run.qns", R"(
        v r
        v m s "caught"
        v e
        v w s "after the catch"
        o try r
        o throw r m
        o catch r
        o error e
        o trace r w
    )");
    Result r = run({"--strict", "--frames", "3", "--report", path("report.json")});
    EXPECT_EQ(r.status, 0);
    // A single trace in three frames: the script ran to its end once and was not started over.
    EXPECT_EQ(r.log, (std::vector<std::string>{"after the catch"}));
    const Json report = readJson("report.json");
    EXPECT_EQ(report.value("end", ""), "frames");
    EXPECT_EQ(report.value("frames", -1), 3);
    EXPECT_TRUE(report["errors"].empty());
}

TEST_F(QnrunTest, ReportCountsEachDistinctErrorWithItsScriptAndFrames) {
    onInit(kStageAndRunScript);
    // The run script fails at the same order every frame; the timeout script
    // once, in a later frame, at an order that does not exist.
    script("script/run.qns", R"(
        v r
        v zero n 0
        v url s "script/late.qns"
        o setTimeout r url zero
        o / r zero zero
    )");
    script("script/late.qns", "v r\nv w s \"x\"\no arrpush r w\n");
    // The options use the equals form here. Of the two events, the menu key of frame 3 is
    // delivered, though it has no callback, and so must not appear among the undelivered ones;
    // frame 9 lies past the limit of 6.
    Result r = run({"--frames=6", "--report=" + path("report.json"), "--events", eventsFile("3 key menu\n9 key back\n")});
    EXPECT_EQ(r.status, 0);
    const Json report = readJson("report.json");
    EXPECT_EQ(report.value("frames", -1), 6);
    EXPECT_EQ(report.value("end", ""), "frames");
    EXPECT_EQ(report.value("exitStatus", -1), 0);
    ASSERT_EQ(report["errors"].size(), 2u) << report.dump();
    // Errors are expected in the order in which they first occur: the division in frame 1, the
    // unknown order no earlier than frame 2. Repeats are folded into one entry, so six failures in
    // six frames give count 6, firstFrame 1 and lastFrame 6.
    const Json& divide = report["errors"][0];
    EXPECT_EQ(divide.value("script", ""), "script/run.qns");
    EXPECT_EQ(divide.value("count", 0), 6);
    EXPECT_EQ(divide.value("firstFrame", 0), 1);
    EXPECT_EQ(divide.value("lastFrame", 0), 6);
    // The division order is registered and merely failed, so there is no other name to suggest.
    EXPECT_FALSE(divide.contains("didYouMean"));
    const Json& unknown = report["errors"][1];
    EXPECT_EQ(unknown.value("script", ""), "script/late.qns");
    EXPECT_EQ(unknown.value("text", ""), "script/late.qns api arrpush() not reg");
    // arrpush differs from the registered name by the case of one letter, and that is enough for a
    // suggestion but not for a match.
    EXPECT_EQ(unknown["didYouMean"], Json::array({"arrPush"}));
    EXPECT_GE(unknown.value("firstFrame", 0), 2);
    EXPECT_TRUE(contains(r.host, "arrpush is not a registered order; did you mean arrPush?"));
    // Beside each of the system's own texts, its meaning with the report's
    // fields in it; a text of the game's own (a throw) has none.
    EXPECT_EQ(divide.value("meaning", ""), "/ failed: division by zero.");
    EXPECT_EQ(unknown.value("meaning", ""), "In script/late.qns, no library registers the order arrpush().");
    // The back key of frame 9 never came.
    EXPECT_EQ(report["undeliveredEvents"], Json::array({path("events.txt") + " line 2: 9 key back"}));
    EXPECT_TRUE(contains(r.host, "not delivered, the run ended at frame 6: " + path("events.txt") + " line 2: 9 key back"));
}

TEST_F(QnrunTest, AGameWithoutAStageEndsOnceNoEventCanComeAndSaysWhy) {
    onInit(tracer("init"));
    script("script/gameFrame/onBack.qns", tracer("back"));
    // No --frames: the run would otherwise never end.
    Result r = run({"--report", path("report.json"), "--events", eventsFile("4 background\n")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, (std::vector<std::string>{"init", "back"}));
    ASSERT_EQ(r.host.size(), 1u);
    EXPECT_NE(r.host[0].find("no stage"), std::string::npos) << r.host[0];
    const Json report = readJson("report.json");
    EXPECT_EQ(report.value("end", ""), "no-stage");
    EXPECT_EQ(report.value("frames", -1), 4);
}

// The quit stands in the middle of frame 2, with one event before it and one after it in the same
// frame. The tap and the quit itself count as delivered; the key after the quit and the one of
// frame 5 do not.
TEST_F(QnrunTest, EventsAfterAQuitAreListedAsNotDelivered) {
    onInit(kStageAndRunScript);
    script("script/run.qns", "v r\n");
    Result r = run({"--report", path("report.json"), "--events", eventsFile("2 tap 1 1\n2 quit\n2 key back\n5 key menu\n")});
    EXPECT_EQ(r.status, 0);
    const Json report = readJson("report.json");
    EXPECT_EQ(report.value("end", ""), "events-quit");
    // The quit comes before the second frame is carried out, so only one frame is counted.
    EXPECT_EQ(report.value("frames", -1), 1);
    const std::string events = path("events.txt");
    EXPECT_EQ(report["undeliveredEvents"], Json::array({events + " line 3: 2 key back", events + " line 4: 5 key menu"}));
    // One line from the host for each undelivered event.
    EXPECT_EQ(r.host.size(), 2u);
}

TEST_F(QnrunTest, OptionsTakeTheirValueAfterAnEqualsSign) {
    onInit(kStageAndRunScript);
    script("script/run.qns", "v r\n");
    EXPECT_EQ(run({"--frames=3", "--report=" + path("report.json")}).status, 0);
    EXPECT_EQ(readJson("report.json").value("frames", -1), 3);
    // In turn: a value for an option that takes none, an empty value, a value that is no number,
    // and an option that does not exist.
    for (const char* bad : {"--strict=1", "--frames=", "--frames=x", "--nothing=3"}) {
        Result r = run({bad});
        EXPECT_EQ(r.status, 2) << bad;
        ASSERT_EQ(r.host.size(), 1u) << bad;
    }
    Result v = run({"--version"});
    EXPECT_EQ(v.status, 0);
    // The version goes to standard output, which run() redirects to out.txt; only the leading name
    // is compared, so the number can change.
    EXPECT_EQ(game.readFile("out.txt").compare(0, 6, "qnrun "), 0);
}

// Follows the way a test author would work: dump the scene, find a node by name, take the middle
// of its worldRect and tap there in a second run. The last dump shows whether the tap arrived.
TEST_F(QnrunTest, TheDumpNamesEachNodeByItsUrlAndATapOnItsCentreReachesIt) {
    const char* source = std::getenv("QN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "QN_SOURCE_DIR is not set";
    boost::filesystem::create_directories(path("game/images"));
    boost::filesystem::copy_file(std::string(source) + "/examples/hello/images/panel.png", path("game/images/panel.png"));
    // The box sits off centre in a scaled panel, so only the real rectangle hits it.
    game.writeFile("game/ui/box.json", R"({"type": "ui-layout", "version": 1, "root": {"kind": "Widget",
        "size": [960, 640], "anchor": [0, 0], "children": [{"kind": "Widget", "name": "panel", "tag": 4,
        "position": [200, 100], "scale": [2, 2], "anchor": [0, 0], "children": [{"kind": "CheckBox",
        "name": "agree", "tag": 5, "background": "images/panel.png", "position": [100, 50]}]}]}})");
    onInit(R"(
        v r
        v ui s "##1"
        v name s "box"
        v file s "ui/box.json"
        o createStage r
        o createLayer r ui
        o loadUI r ui name file
    )");
    Result first = run({"--frames", "1", "--dump", path("before.json")});
    EXPECT_EQ(first.status, 0);
    // The raw text is read as well, because the layout of an array over lines is lost once the
    // JSON is parsed.
    const std::string text = game.readFile("before.json");
    EXPECT_NE(text.find("\"worldRect\": ["), std::string::npos) << "arrays stay on one line";
    // Find the box by its name, as a test script would with jq.
    const Json before = readJson("before.json");
    // Breadth-first search with the vector as its queue. It grows while it is walked, so the loop
    // uses an index; iterators would be invalidated by push_back. The stored pointers stay valid
    // because they point into the unchanged document, not into the vector.
    std::vector<const Json*> todo{&before};
    const Json* box = nullptr;
    for (std::size_t i = 0; i < todo.size() && !box; ++i) {
        if (todo[i]->value("name", "") == "agree") box = todo[i];
        for (const char* list : {"children", "nodes"})
            if (todo[i]->contains(list))
                for (const Json& c : (*todo[i])[list]) todo.push_back(&c);
    }
    ASSERT_NE(box, nullptr);
    // The URL goes from the UI layer straight to the widget's name; neither the unnamed layout
    // root nor the panel in between appears in it.
    EXPECT_EQ(box->value("url", ""), "##1/agree");
    // The four numbers are two opposite corners, x0, y0, x1, y1, not a corner and a size. That is
    // why the centre below is half of each sum.
    const Json rect = (*box)["worldRect"];
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_GT(rect[2].get<double>() - rect[0].get<double>(), 0);
    const double x = (rect[0].get<double>() + rect[2].get<double>()) / 2;
    const double y = (rect[1].get<double>() + rect[3].get<double>()) / 2;
    // The box's anchor is its centre: position (100, 50) scaled 2x from (200, 100).
    EXPECT_DOUBLE_EQ(x, 400);
    EXPECT_DOUBLE_EQ(y, 200);

    // The stream prints the doubles in their short form, so the event reads "2 tap 400 200".
    std::ostringstream events;
    events << "2 tap " << x << " " << y << "\n";
    Result second = run({"--frames", "3", "--dump", path("after.json"), "--events", eventsFile(events.str())});
    EXPECT_EQ(second.status, 0);
    const Json after = readJson("after.json");
    const Json* gameLayer = child(after, "GameLayer", 99);
    ASSERT_NE(gameLayer, nullptr);
    const Json* ui = child(*gameLayer, "UILayer", 1);
    ASSERT_NE(ui, nullptr);
    // From the layer down: its own root, the layout's untagged root, the panel with tag 4, and the
    // check box in it. In the first run nothing was tapped, so a true here comes from this run's
    // tap.
    const Json* rootWidget = child(*ui, "Widget", -1);
    ASSERT_NE(rootWidget, nullptr);
    const Json* top = child(*rootWidget, "Widget", -1);
    ASSERT_NE(top, nullptr);
    const Json* panel = child(*top, "Widget", 4);
    ASSERT_NE(panel, nullptr);
    const Json* check = child(*panel, "CheckBox", 5);
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->value("selected", false));
}

TEST_F(QnrunTest, HelloTutorialWaitsForATapInTheHoleRoundTheStartButton) {
    const char* source = std::getenv("QN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "QN_SOURCE_DIR is not set";
    boost::filesystem::copy(std::string(source) + "/examples/hello", path("game"),
                            boost::filesystem::copy_options::recursive);
    // The menu key starts the step (twice: the second finds it running). The
    // first tap is on the sound check box, outside the hole; the second on
    // the start button, inside it, which ends the step; the third reaches
    // the button.
    const std::string events = "5 key menu\n6 key menu\n10 dump " + path("before.json") + "\n12 tap 100 100\n13 dump " +
                               path("miss.json") + "\n14 tap 480 320\n16 dump " + path("after.json") +
                               "\n18 tap 480 320\n";
    // The dumps stand around the taps: frame 10 before any tap, 13 after the miss, 16 after the
    // hit. The tap of frame 18 comes when the step is over.
    Result r = run({"--frames", "20", "--utf8", "--events", eventsFile(events)});
    EXPECT_EQ(r.status, 0);
    // Counts exact log lines, so a message logged twice is noticed as well as a missing one.
    auto traced = [&](const std::string& line) { return std::count(r.log.begin(), r.log.end(), line); };
    EXPECT_EQ(traced("tutorial: tap the start button"), 1);
    EXPECT_EQ(traced("tutorial: already running"), 1);
    EXPECT_EQ(traced("tutorial: start button tapped"), 1);
    // Only the tap after the step reached the button: its began and ended.
    EXPECT_EQ(std::count_if(r.log.begin(), r.log.end(),
                            [](const std::string& line) { return line.rfind("start button: event", 0) == 0; }),
              2);

    // The tutorial's mask is the node with tag 20 directly in the game layer. Null means that it
    // is not there, which is the expected state once the step has ended.
    auto mask = [](const Json& tree) -> const Json* {
        const Json* gameLayer = child(tree, "GameLayer", 99);
        return gameLayer ? child(*gameLayer, "Node", 20) : nullptr;
    };
    // Expects the example's whole UI path to be in the dump: layer 1, its root, the "main" widget
    // with tag 1 and the check box with tag 5.
    auto soundSelected = [](const Json& tree) {
        const Json& root = *child(*child(*child(tree, "GameLayer", 99), "UILayer", 1), "Widget", -1);
        return child(*child(root, "Widget", 1), "CheckBox", 5)->value("selected", false);
    };
    for (const char* file : {"before.json", "miss.json"}) {
        const Json tree = readJson(file);
        const Json* dimmed = mask(tree);
        ASSERT_NE(dimmed, nullptr) << file;
        const Json* clip = child(*dimmed, "ClippingNode", -1);
        ASSERT_NE(clip, nullptr) << file;
        EXPECT_EQ(clip->value("inverted", false), true);
        const Json& cover = clip->at("children").at(0);
        // The cover is a polygon over the whole 960 by 640 design area. With the clipping inverted
        // it is drawn everywhere except where the stencil is, which leaves the hole.
        EXPECT_EQ(cover.at("polygons").at(0).at("points"), Json::parse("[[0,0],[960,0],[960,640],[0,640]]"));
        const Json& hole = clip->at("stencil").at("children").at(0);
        // The button is 160 by 56 around (480, 320), so its lower left corner is at (400, 292).
        // The hole starts 8 units further left and down: 400 - 8 = 392 and 292 - 8 = 284.
        EXPECT_EQ(hole.at("position"), Json::parse("[392, 284]"));
        EXPECT_EQ(hole.at("polygons").at(0).at("fill"), Json::parse("[1, 1, 1, 1]"));
        // The tap outside the hole reached neither the guide's end nor the check box.
        EXPECT_TRUE(soundSelected(tree)) << file;
    }
    const Json after = readJson("after.json");
    // The tap at the button's centre ended the step and removed the mask, so the later tap of
    // frame 18 could get through to the button.
    EXPECT_EQ(mask(after), nullptr);
    EXPECT_TRUE(soundSelected(after));
}

TEST_F(QnrunTest, TimeoutEndsAnEndlessOneShotScriptWithStatusFour) {
    // onInit runs to its end within the launch: this one never ends.
    onInit("v r\nv top n 0\no goto r top\n");
    // The only order jumps to index 0, which is itself, so no frame ever starts. The limit
    // therefore has to work while a script is running; a check made between frames would not be
    // reached.
    Result r = run({"--timeout", "0.5"});
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(r.log.empty());
    ASSERT_EQ(r.host.size(), 1u);
    EXPECT_NE(r.host[0].find("--timeout"), std::string::npos) << r.host[0];

    // The other side: a limit that is far away changes neither the log nor the status. Zero, a
    // negative number and a word are refused as usage errors.
    onInit(tracer("init"));
    r = run({"--frames", "3", "--timeout", "30"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, std::vector<std::string>{"init"});
    for (const char* bad : {"0", "-1", "soon"}) EXPECT_EQ(run({"--timeout", bad}).status, 2) << bad;
}

TEST_F(QnrunTest, ADumpThatDoesNotFitKeepsTheOldDump) {
    onInit(tracer("init"));
    game.writeFile("tree.json", "old dump");
    // A disk with room for 3 bytes of any file: a file-size limit in
    // the child, whose exceeding writes fail instead of raising SIGXFSZ.
    const std::string gameDir = path("game"), writable = path("writable"), dumpFile = path("tree.json");
    // run() is no use here. The limit has to apply to qnrun alone, not to the test process, and
    // the regular files that run() redirects the output to would be subject to it as well.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // An ignored signal stays ignored across exec, and so does the limit set below. In qnrun a
        // write past the third byte then fails with an error code instead of killing the process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{3, 3};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The size limit applies to regular files, so output to /dev/null is unaffected and the
        // logging cannot fail in place of the dump.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(qnrunPath.c_str(), qnrunPath.c_str(), "--virtual-time", "--frames", "2", "--writable", writable.c_str(),
              "--dump", dumpFile.c_str(), gameDir.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec fails. _exit ends the forked copy at once, without running the
        // parent's exit handlers or going on with the remaining tests, and 127 cannot be mistaken
        // for the expected status 1.
        _exit(127);
    }
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    // Three bytes of the new dump could have been written, so an intact old text shows that the
    // file was not overwritten in place. The loop below then checks that no partial file named
    // tree.json.something stays behind.
    EXPECT_EQ(game.readFile("tree.json"), "old dump");
    for (const auto& e : boost::filesystem::directory_iterator(game.path()))
        EXPECT_EQ(e.path().filename().string().find("tree.json."), std::string::npos) << e.path();
}

// The hello example's pictures: frame 3 as it starts, frame 4 with a finger
// down on the button (the event comes before the frame's update, the picture
// after it; its file name has a blank), frame 6 after a tap on the check box.
TEST_F(QnrunTest, HelloExamplePicturesShowWhatTheTapsChange) {
    const char* source = std::getenv("QN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "QN_SOURCE_DIR is not set";
    boost::filesystem::copy(std::string(source) + "/examples/hello", path("game"),
                            boost::filesystem::copy_options::recursive);
    // Two events share frame 4: the finger goes down and the picture is taken. The release follows
    // in frame 5, so the picture of frame 6 shows the button released and the check box tapped.
    const std::string events = "3 snapshot " + path("start.png") + "\n4 touch-begin 480 320\n4 snapshot " +
                               path("pressed shot.png") + "\n5 touch-end 480 320\n6 tap 120 80\n6 snapshot " +
                               path("unchecked.png") + "\n";
    Result r = run({"--frames", "8", "--events", eventsFile(events), "--snapshot", path("end.png")});
    EXPECT_EQ(r.status, 0);
    auto start = engine::Canvas::readPng(path("start.png"));
    auto pressed = engine::Canvas::readPng(path("pressed shot.png"));
    auto unchecked = engine::Canvas::readPng(path("unchecked.png"));
    auto end = engine::Canvas::readPng(path("end.png"));
    // All four are checked before any is dereferenced below.
    ASSERT_TRUE(start && pressed && unchecked && end);
    EXPECT_EQ(start->width(), 960);
    EXPECT_EQ(start->height(), 640);

    // Design y up, one unit a pixel (960x640 shown all on 960x640).
    auto mean = [](const engine::Canvas& c, int x0, int y0, int x1, int y1) {
        long sum = 0, n = 0;
        // Picture rows run downwards while the design's y runs up, so the range is mirrored: y
        // from 540 to 580 becomes rows 60 to 99. The upper bounds are exclusive.
        for (int y = 640 - y1; y < 640 - y0; ++y)
            for (int x = x0; x < x1; ++x, ++n) sum += c.pixel(x, y).r + c.pixel(x, y).g + c.pixel(x, y).b;
        return static_cast<double>(sum) / n / 3;
    };
    // Counts clearly green pixels, those whose green exceeds their red by more than 60, in the 64
    // by 64 square around the check box: 120 ± 32 across and 80 ± 32 up.
    auto checkMark = [](const engine::Canvas& c) {
        int n = 0;
        for (int y = 640 - 112; y < 640 - 48; ++y)
            for (int x = 88; x < 152; ++x) n += c.pixel(x, y).g > c.pixel(x, y).r + 60;
        return n;
    };
    // The button around 480,320 (160x56) turns darker while pressed.
    EXPECT_GT(mean(*start, 420, 300, 540, 340) - mean(*pressed, 420, 300, 540, 340), 20);
    // The picture of frame 6 was taken after the release, so the button must be back to its first
    // brightness within one level.
    EXPECT_NEAR(mean(*start, 420, 300, 540, 340), mean(*unchecked, 420, 300, 540, 340), 1) << "released";
    // The check box at 120,80 shows its check mark until the tap clears it.
    EXPECT_GT(checkMark(*start), 100);
    EXPECT_EQ(checkMark(*unchecked), 0);
    // The title is where it was in every picture.
    EXPECT_NEAR(mean(*start, 380, 540, 580, 580), mean(*end, 380, 540, 580, 580), 1);
    // Guards the comparison above: an empty strip would also look the same in two pictures. The
    // strip with the title has to be brighter than the one 60 units lower.
    EXPECT_GT(mean(*start, 380, 540, 580, 580), mean(*start, 380, 480, 580, 520) + 10) << "the title has ink";
}

TEST_F(QnrunTest, TheExitSnapshotIsTheSurfaceSizeAndAnUnwritableOneIsAnError) {
    onInit(R"(
        v r
        v w n 100
        v h n 50
        v showAll n 2
        v fps n 60
        v tag n 4
        v file s "dot.png"
        v sprite s "#4"
        v x n 50
        v y n 25
        v root s ""
        o initGame r w h showAll fps
        o createStage r
        o nodeCreateSprite r root tag file
        o nodeSetPos r sprite x y
    )");
    const char* source = std::getenv("QN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "QN_SOURCE_DIR is not set";
    // The script names the image dot.png directly in the game folder, so the copy is renamed on
    // the way.
    boost::filesystem::copy_file(std::string(source) + "/examples/hello/images/panel.png", path("game/dot.png"));
    Result r = run({"--frames", "2", "--size", "200x200", "--snapshot", path("end.png")});
    EXPECT_EQ(r.status, 0);
    auto end = engine::Canvas::readPng(path("end.png"));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->width(), 200);
    EXPECT_EQ(end->height(), 200);
    // 100x50 shown all on 200x200: twice the size, black bands above and below.
    EXPECT_EQ(end->pixel(100, 10).r, 0);
    EXPECT_GT(end->pixel(100, 100).r, 100) << "the 64x64 panel, doubled, in the middle";
    // Inside the game's area but beside the sprite: 64 doubled is 128 pixels, centred on 100, so
    // the panel starts at column 36 and column 20 shows the empty background.
    EXPECT_EQ(end->pixel(20, 100).r, 0);

    // This game traces nothing, so the empty log alone does not tell when the problem was found;
    // the status does, 2 before the run against 1 after it in the next case.
    r = run({"--frames", "2", "--snapshot", path("missing/dir/end.png")});
    EXPECT_EQ(r.status, 2) << "seen before the run";
    EXPECT_TRUE(r.log.empty());
    ASSERT_EQ(r.host.size(), 1u);
    EXPECT_NE(r.host[0].find("missing/dir/end.png"), std::string::npos);
    r = run({"--frames", "2", "--snapshot", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.log.empty());
    ASSERT_EQ(r.host.size(), 1u);
    EXPECT_NE(r.host[0].find("cannot write the snapshot file /dev/full"), std::string::npos);
    // A surface larger than any frame the renderer makes.
    r = run({"--frames", "2", "--size", "40000x10", "--snapshot", path("wide.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.log.empty());
    ASSERT_EQ(r.host.size(), 1u);
    EXPECT_NE(r.host[0].find("40000x10"), std::string::npos) << r.host[0];
    EXPECT_FALSE(boost::filesystem::exists(path("wide.png")));
}

// The sound tests' game: music started by onInit (looping when loop is 1),
// and an effect played by the back key's script, which traces its id.
class QnrunAudioTest : public QnrunTest {
protected:
    void SetUp() override {
        QnrunTest::SetUp();
        // The base class may have skipped the test, which only returned from its own SetUp.
        // Without this check the fixtures would be written for a test that does not run.
        if (IsSkipped()) return;
        // The scripts ask for sound/click and sound/theme without an extension, so the names on
        // disk are those with .mp3 added.
        game.writeFile("game/sound/click.mp3", qntest::mp3Fixture("beep"));
        game.writeFile("game/sound/theme.mp3", qntest::mp3Fixture("loop48k"));
        script("script/click.qns", R"(
            v r
            v id
            v click s "sound/click"
            v once n 0
            o playSound id click once
            o trace r id
        )");
    }
    // The argument is pasted into the listing as a number, so it has to be "0" or "1" as text. The
    // click script from SetUp is bound to the back key here; a test triggers the effect with a key
    // event.
    void withMusic(const std::string& loop) {
        onInit(R"(
            v r
            v key s "back"
            v url s "script/click.qns"
            v theme s "sound/theme"
            v loop n )" + loop + R"(
            o createStage r
            o setKeyCallback r key url
            o playMusic r theme loop
        )");
    }
};

TEST_F(QnrunAudioTest, AudioOutRecordsOneFrameIntervalAFrameWithTheEffectFromItsFrame) {
    withMusic("0");
    Result r = run({"--frames", "60", "--audio-out", path("out.wav"), "--events", eventsFile("41 key back\n")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, std::vector<std::string>{"1"}) << "the first sound id";
    qntest::Recording wav = qntest::readWav(path("out.wav"));
    // At 44100 samples a second and 60 frames a second, one game frame is 735 samples; 60 frames
    // make 44100, exactly one second.
    ASSERT_EQ(wav.frames(), 60u * 735);
    // The music from the very start for its 0.5 s, then the effect from the
    // start of frame 41 for its 0.25 s.
    EXPECT_EQ(qntest::firstSounding(wav), 1u);
    // The window ends just before the music's last sample at 22050, and the silence is measured
    // from 22060, so the edges of the sound fall in neither. The silence has to be exactly zero.
    EXPECT_NEAR(qntest::rms(wav, 100, 22000), qntest::sineLevel(0.25), 0.01);
    EXPECT_EQ(qntest::rms(wav, 22060, 40 * 735), 0);
    // Frame 41 starts after 40 whole frames, at sample 40 × 735 = 29400. The effect then lasts
    // 11025 samples, a quarter of a second, and ends near 40425.
    EXPECT_NEAR(double(qntest::firstSounding(wav, 22060)), 40.0 * 735, 3);
    EXPECT_NEAR(qntest::rms(wav, 40 * 735 + 50, 40 * 735 + 11000), qntest::sineLevel(0.5), 0.03);
    EXPECT_NEAR(double(qntest::endOfSound(wav)), 40.0 * 735 + 11025, 4);
}

TEST_F(QnrunAudioTest, AVirtualTimeRecordingIsTheSameToTheByteEachRun) {
    withMusic("1");
    // One events file serves both runs; the two recordings go to different files so that they can
    // be compared.
    const std::string events = eventsFile("7 key back\n20 key back\n");
    ASSERT_EQ(run({"--frames", "45", "--audio-out", path("a.wav"), "--events", events}).status, 0);
    ASSERT_EQ(run({"--frames", "45", "--audio-out", path("b.wav"), "--events", events}).status, 0);
    // A header of 44 bytes and then 4 bytes for each of the 45 × 735 = 33075 samples: 132344 bytes
    // in all.
    EXPECT_EQ(game.readFile("a.wav").size(), 44 + 45u * 735 * 4);
    // Compared inside EXPECT_TRUE so that a failure does not print two binary files in full, as
    // EXPECT_EQ would.
    EXPECT_TRUE(game.readFile("a.wav") == game.readFile("b.wav"));
}

TEST_F(QnrunAudioTest, BackgroundAndForegroundLeaveTheSoundAlone) {
    withMusic("1");
    Result r = run({"--frames", "40", "--audio-out", path("out.wav"), "--events",
                    eventsFile("10 background\n20 foreground\n")});
    EXPECT_EQ(r.status, 0);
    qntest::Recording wav = qntest::readWav(path("out.wav"));
    // Four blocks of ten frames each, 7350 samples. The background time reaches from frame 10 to
    // frame 20, so it lies mostly in the second block. The recording is longer than the
    // half-second music, hence the looping; a pause or a change of level would show in one of the
    // blocks.
    for (int block = 0; block < 4; ++block)
        EXPECT_NEAR(qntest::rms(wav, block * 7350, (block + 1) * 7350), qntest::sineLevel(0.25), 0.01) << block;
}

TEST_F(QnrunAudioTest, AnAudioFileThatCannotBeMadeStopsBeforeAnythingRuns) {
    onInit(tracer("init"));
    Result r = run({"--frames", "3", "--audio-out", path("no/such/dir/out.wav")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.log.empty());
    ASSERT_EQ(r.host.size(), 1u);
    EXPECT_NE(r.host[0].find("cannot write the audio file"), std::string::npos) << r.host[0];
}

TEST_F(QnrunAudioTest, HelloExamplePlaysItsMusicLoopAndTheClick) {
    const char* source = std::getenv("QN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "QN_SOURCE_DIR is not set";
    // SetUp has already put the fixtures' sounds and the click script into the game folder. They
    // are removed so that the example runs with its own files only.
    boost::filesystem::remove_all(path("game"));
    boost::filesystem::copy(std::string(source) + "/examples/hello", path("game"),
                            boost::filesystem::copy_options::recursive);
    Result r = run({"--frames", "150", "--utf8", "--audio-out", path("out.wav"), "--events",
                    eventsFile("100 tap-node ##1/main/startBtn\n")});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(std::find(r.log.begin(), r.log.end(), "start button: event 0 (start)"), r.log.end());
    qntest::Recording wav = qntest::readWav(path("out.wav"));
    ASSERT_EQ(wav.frames(), 150u * 735);
    // The one-second tune from the start and again after its end; the click
    // of the button's press on top of it from frame 100.
    EXPECT_LT(qntest::firstSounding(wav), 100u);
    // The level of the first second is the measure for the next one: nearly the same value there
    // means that the tune went on after its end. The lower bound rules out two equally silent
    // seconds.
    const double tune = qntest::rms(wav, 0, 44100);
    EXPECT_GT(tune, 0.05);
    EXPECT_NEAR(qntest::rms(wav, 44100, 2 * 44100), tune, 0.01);
    // Frame 100 starts at sample 99 × 735. Two frames from there on have to be louder than the two
    // just before, which contain the tune alone.
    EXPECT_GT(qntest::rms(wav, 99 * 735, 101 * 735), qntest::rms(wav, 97 * 735, 99 * 735) + 0.02);
}

// With no window system to show it, --window is refused before the game
// starts, instead of running on with a window nobody can see; a driver
// without a screen is what someone asks for by name.
TEST_F(QnrunTest, AWindowWithNoWindowSystemIsRefusedUnlessAskedForByDriver) {
    onInit("v r\no createStage r\n");
    const struct {
        // The start of a command line, to which another assignment and the program are appended.
        // It may therefore hold options and assignments of env, but no command of its own.
        const char* environment;
        int status;
        // The complete expected line with its prefix, as err.txt is searched directly here and not
        // split as run() does. Null means that no message is looked for.
        const char* line;
    } cases[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", 2,
         "qnrun: cannot open a window: no window system answered (DISPLAY is not set)"},
        {"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:59998", 2,
         "qnrun: cannot open a window: no window system answered (DISPLAY is :59998)"},
        {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen", 0, nullptr},
    };
    for (const auto& c : cases) {
        // SDL's probe of the session bus keeps a block the leak checker
        // cannot unwind to, as the window tests' X libraries do.
        const std::string command = std::string(c.environment) + " ASAN_OPTIONS=detect_leaks=0 " + quote(qnrunPath) +
                                    " --virtual-time --window --frames 3 --writable " + quote(path("writable")) + " " +
                                    quote(path("game")) + " >/dev/null 2>" + quote(path("err.txt"));
        // Called directly because run() would add neither the env part in front nor the display
        // variables to remove.
        const int raw = std::system(command.c_str());
        // On failure the message shows the environment used and the program's own error output,
        // since these results depend on the machine.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.environment << "\n" << game.readFile("err.txt");
        if (c.line) {
            EXPECT_TRUE(contains(lines(game.readFile("err.txt")), c.line)) << game.readFile("err.txt");
        }
    }
}
