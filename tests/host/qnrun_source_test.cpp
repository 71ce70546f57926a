// qnrun and the author's loop, end to end: a script error named at its
// listing line with the way there (a game assembled by the real qnasm), a
// repeated error shown once with its count while the log file keeps every
// line, the game's texts in UTF-8 or as their bytes, and --watch reloading a
// changed script between frames.

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "support/GbkText.h"
#include "support/MidCode.h"
#include "support/QnrunPath.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

namespace {

using qntest::quote;
using qntest::lines;
using qntest::contains;

using Json = nlohmann::json;

long count(const std::vector<std::string>& lines, const std::string& line) {
    long n = 0;
    for (const std::string& l : lines) n += l == line;
    return n;
}

// The division error of mover.qns, as the runtime reports it (GBK).
const std::string kDivide = "script/game/mover.qns api /() / \xb3\xfd" "0\xb3\xf6\xb4\xed    r=/(1,zero);";
const std::string kDivideUtf8 = "script/game/mover.qns api /() / 除0出错    r=/(1,zero);";

class QnrunSourceTest : public testing::Test {
protected:
    void SetUp() override {
        const char* path = qntest::qnrunPath();
        if (!path) GTEST_SKIP() << "QNRUN is not set";
        qnrun = path;
        const char* source = std::getenv("QN_SOURCE_DIR");
        qnasm = std::string(source ? source : ".") + "/tools/qnasm.py";
    }
    std::string path(const std::string& relative) const { return dir.path() + "/" + relative; }

    // The game: onInit builds the stage and requests tap.qns, which starts
    // the mover process, whose division fails at every frame.
    void writeGame() {
        dir.writeFile("game/src/script/gameFrame/onInit.qasm",
                      "v r\no createStage r\no requestScript r \"script/game/tap.qns\"\n");
        dir.writeFile("game/src/script/game/tap.qasm",
                      "# the request script\nv r\nv p\no trace r \"tap\"\no pCreate p \"script/game/mover.qns\"\n");
        dir.writeFile("game/src/script/game/mover.qasm", "v r\nv zero n 0\no trace r \"mover\"\n\no / r 1 zero\n");
    }
    void assemble() {
        ASSERT_EQ(std::system(("python3 " + quote(qnasm) + " --no-check " + quote(path("game"))).c_str()), 0);
    }

    // qnrun with the arguments and the game; stdout and stderr in files.
    int run(const std::string& args) {
        const std::string command = quote(qnrun) + " --writable " + quote(path("w")) + " " + args + " " +
                                    quote(path("game")) + " >" + quote(path("out.txt")) + " 2>" + quote(path("err.txt"));
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::vector<std::string> err() const { return lines(dir.readFile("err.txt")); }

    qntest::TempDir dir;
    std::string qnrun;
    std::string qnasm;
};

}  // namespace

TEST_F(QnrunSourceTest, AnErrorInAProcessStartedByARequestNamesItsListingLineAndTheWayThere) {
    writeGame();
    assemble();
    ASSERT_EQ(run("--virtual-time --frames 70 --report " + quote(path("report.json")) + " --log " +
                  quote(path("log.txt"))),
              0);
    const Json report = Json::parse(dir.readFile("report.json"));
    ASSERT_EQ(report["errors"].size(), 1u) << report.dump(2);
    const Json& e = report["errors"][0];
    EXPECT_EQ(e.value("source", ""), "src/script/game/mover.qasm:5");
    EXPECT_EQ(e["chain"], Json::parse(R"([
        {"kind": "process", "script": "script/game/mover.qns", "order": 1, "source": "src/script/game/mover.qasm:5"},
        {"kind": "request", "script": "script/game/tap.qns", "order": 1, "source": "src/script/game/tap.qasm:5"}
    ])"));
    EXPECT_EQ(e.value("count", 0), 69);

    // The terminal: the error once, then the line naming the same place,
    // and at the end how often it came again.
    const std::vector<std::string> terminal = err();
    EXPECT_EQ(count(terminal, kDivideUtf8), 1);
    EXPECT_EQ(count(terminal, "qnrun: error at src/script/game/mover.qasm:5 in process script/game/mover.qns, "
                              "started from request script script/game/tap.qns at src/script/game/tap.qasm:5"),
              1);
    EXPECT_EQ(count(terminal, "qnrun: " + kDivideUtf8 + " (repeated 68 times)"), 1);
    // The log file and the runtime's copies keep every line.
    EXPECT_EQ(count(lines(dir.readFile("log.txt")), kDivideUtf8), 69);
    EXPECT_EQ(count(lines(dir.readFile("out.txt")), kDivideUtf8), 69);

    // Without maps the place is the script and the order index.
    for (const char* map : {"script/game/mover.qns.xml.map", "script/game/tap.qns.xml.map"})
        ASSERT_EQ(std::remove(path(std::string("game/") + map).c_str()), 0);
    ASSERT_EQ(run("--virtual-time --frames 3 --report " + quote(path("report.json"))), 0);
    const Json bare = Json::parse(dir.readFile("report.json"));
    EXPECT_EQ(bare["errors"][0].value("source", ""), "script/game/mover.qns#1");
    EXPECT_EQ(bare["errors"][0]["chain"][1].value("source", ""), "script/game/tap.qns#1");
    EXPECT_TRUE(contains(err(), "qnrun: error at script/game/mover.qns#1 in process script/game/mover.qns"));
}

TEST_F(QnrunSourceTest, AnErrorThatStopsAndComesBackIsCountedEachTimeItStops) {
    // onBack fails whenever the game goes to the background: in frames 1-3,
    // then, after two quiet frames, in 6 and 7.
    dir.writeFile("game/script/gameFrame/onInit.qns.xml", qntest::assemble("v r\no createStage r\n"));
    dir.writeFile("game/script/gameFrame/onBack.qns.xml", qntest::assemble("v r\nv zero n 0\no / r zero zero\n"));
    dir.writeFile("events.txt", "1 background\n2 background\n3 background\n6 background\n7 background\n");
    ASSERT_EQ(run("--virtual-time --frames 10 --events " + quote(path("events.txt")) + " --log " +
                  quote(path("log.txt"))),
              0);
    const std::string divide = "script/gameFrame/onBack.qns api /() / 除0出错    r=/(zero,zero);";
    const std::vector<std::string> terminal = err();
    EXPECT_EQ(count(terminal, divide), 2) << dir.readFile("err.txt");
    EXPECT_EQ(count(terminal, "qnrun: " + divide + " (repeated 2 times)"), 1) << dir.readFile("err.txt");
    EXPECT_EQ(count(terminal, "qnrun: " + divide + " (repeated 1 time)"), 1) << dir.readFile("err.txt");
    // The place is named the first time only.
    EXPECT_EQ(count(terminal, "qnrun: error at script/gameFrame/onBack.qns#0 in one-shot script "
                              "script/gameFrame/onBack.qns"),
              1);
    EXPECT_EQ(count(lines(dir.readFile("log.txt")), divide), 5);
}

TEST_F(QnrunSourceTest, TextsAreUtf8UnlessRawTextKeepsTheBytes) {
    writeGame();
    assemble();
    for (const char* option : {"", "--utf8", "--raw-text"}) {
        const bool raw = std::string(option) == "--raw-text";
        ASSERT_EQ(run(std::string("--virtual-time --frames 2 ") + option + " --log " + quote(path("log.txt"))), 0);
        const std::string want = raw ? kDivide : kDivideUtf8;
        EXPECT_EQ(count(err(), want), 1) << option;
        EXPECT_EQ(count(lines(dir.readFile("log.txt")), want), 1) << option;
        EXPECT_EQ(count(lines(dir.readFile("out.txt")), want), 1) << option;
    }
    // --orders: UTF-8 by default, the registered GBK bytes with --raw-text
    // (which the orders_reference test holds to the lists).
    ASSERT_EQ(std::system((quote(qnrun) + " --orders >" + quote(path("o1.txt"))).c_str()), 0);
    ASSERT_EQ(std::system((quote(qnrun) + " --orders --raw-text >" + quote(path("o2.txt"))).c_str()), 0);
    const std::vector<std::string> utf8 = lines(dir.readFile("o1.txt")), raw = lines(dir.readFile("o2.txt"));
    ASSERT_EQ(utf8.size(), raw.size());
    std::size_t chinese = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(utf8[i], qntest::fromGbk(raw[i]));
        chinese += raw[i] != utf8[i];
    }
    EXPECT_GT(chinese, raw.size() / 2);
}

TEST_F(QnrunSourceTest, WatchReloadsAChangedScriptBetweenFrames) {
    // The run script requests say.qns every 100 ms of a run of 3 s.
    dir.writeFile("game/script/gameFrame/onInit.qns.xml",
                  qntest::assemble("v r\nv url s \"script/run.qns\"\no createStage r\no runScript r url\n"));
    dir.writeFile("game/script/run.qns.xml", qntest::assemble(R"(
        v r
        v url s "script/say.qns"
        v wait n 100
        v top n 0
        o requestScript r url
        o delay r wait
        o goto r top
    )"));
    const auto say = [](const std::string& word) {
        return qntest::assemble("v r\nv w s \"" + word + "\"\no trace r w\n");
    };
    dir.writeFile("game/script/say.qns.xml", say("old"));
    // The edit once the old text has been seen, whenever the run got there:
    // written whole, as a save by renaming, so that no half is ever read.
    std::atomic<bool> ran{false};
    std::thread edit([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ran && std::chrono::steady_clock::now() < until && count(err(), "old") == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dir.writeFile("say.qns.xml", say("new"));
        std::rename(path("say.qns.xml").c_str(), path("game/script/say.qns.xml").c_str());
    });
    const int status = run("--watch --frames 180 --fps 60");
    ran = true;
    edit.join();
    ASSERT_EQ(status, 0);
    const std::vector<std::string> log = err();
    EXPECT_TRUE(contains(log, "old"));
    EXPECT_TRUE(contains(log, "new")) << dir.readFile("err.txt");
    EXPECT_EQ(count(log, "qnrun: --watch: script/say.qns.xml changed; its next load reads it"), 1)
        << dir.readFile("err.txt");
    // Once the new text is there, the old one never comes back.
    bool seenNew = false;
    for (const std::string& l : log) {
        if (l == "new") seenNew = true;
        if (seenNew) {
            EXPECT_NE(l, "old");
        }
    }
}

// A script named in GBK (a Chinese file name, as games ship them) and a
// listing named in UTF-8 (as the author's disk names it): each place reads
// right on the terminal and in the report, with a map and without.
TEST_F(QnrunSourceTest, PlacesWithChineseNamesReadRightWithAndWithoutAMap) {
    const std::string gbkName = "\xd2\xc6\xb6\xaf";  // 移动
    const std::string url = "script/game/" + gbkName + ".qns";
    dir.writeFile("game/script/gameFrame/onInit.qns.xml",
                  qntest::assemble("v r\nv url s \"" + url + "\"\no createStage r\no pCreate r url\n"));
    dir.writeFile("game/" + url + ".xml",
                  qntest::assemble("v r\nv one n 1\nv zero n 0\no trace r zero\no / r one zero\n"));
    const std::string report = " --report " + quote(path("report.json"));

    ASSERT_EQ(run("--virtual-time --frames 3" + report), 0);
    Json bare = Json::parse(dir.readFile("report.json"));
    EXPECT_EQ(bare["errors"][0].value("source", ""), "script/game/移动.qns#1");
    EXPECT_EQ(bare["errors"][0]["chain"][0].value("script", ""), "script/game/移动.qns");
    EXPECT_TRUE(contains(err(), "qnrun: error at script/game/移动.qns#1 in process script/game/移动.qns"))
        << dir.readFile("err.txt");

    dir.writeFile("game/" + url + ".xml.map",
                  R"({"format":"qnasm-map","version":1,"listing":"../../src/走路/移动.qasm","lines":[3,5]})");
    ASSERT_EQ(run("--virtual-time --frames 3" + report), 0);
    Json mapped = Json::parse(dir.readFile("report.json"));
    EXPECT_EQ(mapped["errors"][0].value("source", ""), "src/走路/移动.qasm:5");
    EXPECT_TRUE(contains(err(), "qnrun: error at src/走路/移动.qasm:5 in process script/game/移动.qns"))
        << dir.readFile("err.txt");
}
