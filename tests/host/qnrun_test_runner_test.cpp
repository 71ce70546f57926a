// qnrun test end to end: the real runner on suites of scenario files in a
// temporary folder, its exit status, its lines, and the reports it writes.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "support/MidCode.h"
#include "support/QnrunPath.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

namespace fs = boost::filesystem;

namespace {

using qntest::quote;
using qntest::lines;

// compare() clamps its length to what the line holds, so a line shorter than start simply does not
// match and nothing throws.
bool hasLineStarting(const std::vector<std::string>& all, const std::string& start) {
    for (const std::string& l : all)
        if (l.compare(0, start.size(), start) == 0) return true;
    return false;
}

// Gives the first match, or an empty string when no line matches. A caller that then searches the
// result for a non-empty text gets npos, so a missing line fails the same check as a wrong one.
std::string lineStarting(const std::vector<std::string>& all, const std::string& start) {
    for (const std::string& l : all)
        if (l.compare(0, start.size(), start) == 0) return l;
    return {};
}

struct Result {
    // Stays -1 unless the process exited by itself, a value that equals none of the exit codes the
    // tests expect.
    int status = -1;
    std::vector<std::string> out;  // standard output: the runner's lines
    std::vector<std::string> err;
};

// A game whose run script traces once a frame, one whose run script throws
// a text full of markup, and one whose onInit never ends.
const char* const kStage = "v r\nv url s \"script/run.qns\"\no createStage r\no runScript r url\n";
// Holds the characters that XML and HTML have to escape: <, &, " and >. It is thrown by the
// "broken" game, then looked for raw in the runner's lines and the parsed XML, and escaped in the
// page.
const char* const kMarkup = R"(<a & "b">)";

// googletest builds a new fixture for each test, so each one starts with its own temporary folder
// holding the three games and shares no reports or work folders with the others.
class TestRunnerTest : public testing::Test {
protected:
    // Skipping here also keeps the test body from running, so qnrun is set in every body that does
    // run.
    void SetUp() override {
        const char* path = qntest::qnrunPath();
        if (!path) GTEST_SKIP() << "QNRUN is not set";
        qnrun = path;
        game("game", kStage, "v r\nv w s \"tick\"\no trace r w\n");
        game("broken", kStage, std::string("v r\nv m s \"") + kMarkup + "\"\no throw r m\n");
        game("endless", "v r\nv top n 0\no goto r top\n", "");
    }
    // Writes a game folder under the root, putting both scripts through assemble() first. An empty
    // run text means no run script is written, which suits "endless": its onInit jumps back to its
    // own label and never gets as far as needing one.
    void game(const std::string& dir, const std::string& onInit, const std::string& run) {
        root.writeFile(dir + "/script/gameFrame/onInit.qns.xml", qntest::assemble(onInit));
        if (!run.empty()) root.writeFile(dir + "/script/run.qns.xml", qntest::assemble(run));
    }
    // For checks that go through boost::filesystem, which need the full path, while
    // root.writeFile() and root.readFile() take names relative to the root.
    std::string path(const std::string& relative) const { return root.path() + "/" + relative; }

    // Runs qnrun test in the temporary folder.
    Result run(const std::vector<std::string>& args) {
        // The cd makes relative arguments, and the default qnrun-test folder, land in the
        // temporary folder. Each argument is quoted on its own, so a blank or a shell character in
        // it stays part of one word.
        std::string command = "cd " + quote(root.path()) + " && " + quote(qnrun) + " test";
        for (const std::string& a : args) command += " " + quote(a);
        // The redirections are left unquoted so that the shell acts on them. Every call overwrites
        // the same two files, so they show the latest run only.
        command += " >runner-out.txt 2>runner-err.txt";
        // std::system() gives a wait status, not an exit code: an exit with 2 typically arrives as
        // 512. WEXITSTATUS is meaningful only after WIFEXITED has said yes.
        const int raw = std::system(command.c_str());
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = lines(root.readFile("runner-out.txt"));
        r.err = lines(root.readFile("runner-err.txt"));
        return r;
    }

    qntest::TempDir root;
    std::string qnrun;
};

}  // namespace

TEST_F(TestRunnerTest, OneFailingScenarioFailsTheSuiteAndTheJunitXmlNamesIt) {
    // The game path is taken from the scenario's own folder: ../game from suite/ and ../../broken
    // from suite/sub/ both lead to folders directly under the root.
    root.writeFile("suite/passes.scenario",
                   "# traces and takes a picture\ngame ../game\noptions --virtual-time --frames 5 --strict\n"
                   "2 snapshot first.png\n");
    // A name and an error text that need escaping in XML and HTML.
    root.writeFile("suite/sub/fails <&>.scenario", "game ../../broken\noptions --virtual-time --frames 5 --strict\n");
    // report/ does not exist: the runner makes no folders for the JUnit file.
    Result r = run({"--jobs", "2", "--junit", "report/junit.xml", "--html", "html", "suite"});
    // Status 2 for the report that could not be written wins over the 1 that the failing scenario
    // alone gives in the second run below.
    EXPECT_EQ(r.status, 2);
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), "qnrun: test: cannot write the JUnit file report/junit.xml");
    fs::create_directories(path("report"));
    r = run({"--jobs", "2", "--junit", "report/junit.xml", "--html", "html", "suite"});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), "1 passed, 1 failed");
    // The opening bracket ends the name, so a longer name that begins with "passes" would not
    // match. What follows it varies from run to run and is left unchecked.
    EXPECT_TRUE(hasLineStarting(r.out, "PASS passes (")) << root.readFile("runner-out.txt");
    const std::string failLine = lineStarting(r.out, "FAIL sub/fails <&>: ");
    EXPECT_NE(failLine.find("--strict stopped at a script error"), std::string::npos) << failLine;
    EXPECT_NE(failLine.find(std::string("api throw() ") + kMarkup), std::string::npos) << failLine;


    // Parsing is itself part of the check, as badly escaped text can make the file malformed.
    // tinyxml2 hands back attributes and text with entities decoded, so comparing them with the
    // raw kMarkup below proves the whole round trip.
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(root.readFile("report/junit.xml").c_str()), tinyxml2::XML_SUCCESS) << doc.ErrorStr();
    const tinyxml2::XMLElement* suites = doc.FirstChildElement("testsuites");
    ASSERT_NE(suites, nullptr);
    // IntAttribute() gives 0 for a missing attribute, so the expected 2 and 1 cannot be met by an
    // element that lacks them.
    EXPECT_EQ(suites->IntAttribute("tests"), 2);
    EXPECT_EQ(suites->IntAttribute("failures"), 1);
    const tinyxml2::XMLElement* suite = suites->FirstChildElement("testsuite");
    ASSERT_NE(suite, nullptr);
    EXPECT_STREQ(suite->Attribute("name"), "suite");
    EXPECT_EQ(suite->IntAttribute("tests"), 2);
    EXPECT_EQ(suite->IntAttribute("failures"), 1);
    EXPECT_EQ(suite->NextSiblingElement("testsuite"), nullptr);
    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* c = suite->FirstChildElement("testcase"); c; c = c->NextSiblingElement("testcase")) {
        names.push_back(c->Attribute("name"));
        // The default of -1 makes a missing time attribute fail the check instead of passing as 0.
        EXPECT_GE(c->DoubleAttribute("time", -1), 0);
        const tinyxml2::XMLElement* failure = c->FirstChildElement("failure");
        if (names.back() == "passes") {
            EXPECT_EQ(failure, nullptr);
            continue;
        }
        // An ASSERT, since the element is dereferenced next; it leaves the test at once where an
        // EXPECT would go on into a null pointer.
        ASSERT_NE(failure, nullptr);
        const std::string message = failure->Attribute("message");
        EXPECT_NE(message.find(kMarkup), std::string::npos) << message;
        EXPECT_NE(std::string(failure->GetText()).find(kMarkup), std::string::npos);
        // The game's log, as the CI server shows it.
        const tinyxml2::XMLElement* log = c->FirstChildElement("system-err");
        ASSERT_NE(log, nullptr);
        EXPECT_NE(std::string(log->GetText()).find("qnrun: --strict: stopped"), std::string::npos);
    }
    // Compares order as well as content: two jobs may finish in either order, but the report has
    // to list the scenarios in this one.
    EXPECT_EQ(names, (std::vector<std::string>{"passes", "sub/fails <&>"}));

    // The page: both results, the markup escaped, the snapshot inline.
    const std::string page = root.readFile("html/index.html");
    EXPECT_NE(page.find("1 passed</b>, <b class=\"fail\">1 failed"), std::string::npos);
    EXPECT_NE(page.find("sub/fails &lt;&amp;&gt;"), std::string::npos);
    EXPECT_NE(page.find("api throw() &lt;a &amp; &quot;b&quot;&gt;"), std::string::npos);
    // The raw text must appear nowhere in the page, which also covers places the searches above do
    // not look at.
    EXPECT_EQ(page.find(kMarkup), std::string::npos);
    EXPECT_NE(page.find("<img src=\"passes/first.png\""), std::string::npos);
    // The img source is relative to index.html, so the picture has to lie under html/ itself and
    // not only in the run's work folder.
    EXPECT_TRUE(fs::is_regular_file(path("html/passes/first.png")));
}

// All the broken scenarios share one suite with a good one, so this also shows that a failure does
// not keep the others from running. Bad input inside a scenario counts as a failed scenario and
// gives status 1, whereas a bad command line for the runner gives 2.
TEST_F(TestRunnerTest, EachWayARunFailsGivesItsReason) {
    struct Case {
        const char* name;
        const char* scenario;
        const char* reason;  // in the FAIL line
    };
    const Case cases[] = {
        {"bad-event", "game ../game\noptions --virtual-time --frames 3\n\n3 fly away\n",
         "bad input, nothing ran: suite/bad-event.scenario line 4: unknown event 'fly'"},
        {"bad-option", "game ../game\noptions --fly\n", "bad input, nothing ran: unknown option --fly"},
        {"strict", "game ../broken\noptions --virtual-time --frames 3 --strict\n",
         "--strict stopped at a script error: script/run.qns api throw()"},
        {"timeout", "game ../endless\noptions --virtual-time --timeout 0.5\n", "timed out after 0.5 s"},
        {"unwritable", "game ../game\noptions --virtual-time --frames 2 --dump /dev/full\n",
         "an output could not be written: cannot write the dump file /dev/full"},
        {"no-folder", "game ../game\noptions --virtual-time --frames 2 --dump /nonexistent-qn/tree.json\n",
         "bad input, nothing ran: cannot write the dump file /nonexistent-qn/tree.json"},
        {"no-game", "options --frames 2\n", "suite/no-game.scenario: no game line"},
        {"missing-game", "game ../nowhere\n", "the game directory is not a directory"},
        {"runner-option", "game ../game\noptions --frames 2 --events=mine.txt\n",
         "suite/runner-option.scenario line 2: --events is not for a scenario"},
        {"unknown-line", "game ../game\nframes 3\n", "suite/unknown-line.scenario line 2: unknown line"},
        {"open-quote", "game ../game\noptions --log \"my log\n", "line 2: a double quote is not closed"},
    };
    root.writeFile("suite/passes.scenario", "game ../game\noptions --virtual-time --frames 3 --log \"my log.txt\"\n");
    for (const Case& c : cases) root.writeFile(std::string("suite/") + c.name + ".scenario", c.scenario);
    Result r = run({"suite"});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.out.empty());
    // The expected count follows the table, so a new case needs no change here. With the present
    // eleven the line is "1 passed, 11 failed".
    EXPECT_EQ(r.out.back(), "1 passed, " + std::to_string(std::size(cases)) + " failed");
    EXPECT_TRUE(hasLineStarting(r.out, "PASS passes ("));
    for (const Case& c : cases) {
        const std::string line = lineStarting(r.out, std::string("FAIL ") + c.name + ": ");
        EXPECT_NE(line.find(c.reason), std::string::npos) << c.name << ": " << line;
    }
    // Without --out the work folders are under ./qnrun-test; the option
    // with a blank went through as one word.
    EXPECT_EQ(root.readFile("qnrun-test/passes/my log.txt"), "tick\n");
}

TEST_F(TestRunnerTest, EachRunHasItsOwnWorkFolderWithTheScenariosLines) {
    // An empty file is no picture, so the first run is not expected to pass. It serves to show the
    // events file, and its status is not asserted.
    root.writeFile("suite/pictures/golden.png", "");
    root.writeFile("suite/pictures/look.scenario",
                   "# line 1\ngame ../../game\noptions --virtual-time --frames 3\n"
                   "2 dump tree.json\n3 expect-snapshot golden.png 3\n");
    Result r = run({"--out", "work", "suite"});
    ASSERT_FALSE(r.out.empty());
    // Its events keep the scenario's line numbers; a golden picture is the
    // scenario's neighbour, while the run's outputs go to its work folder.
    const std::string events = root.readFile("work/pictures/look/events.txt");
    EXPECT_EQ(events, "\n\n\n2 dump tree.json\n3 expect-snapshot " +
                          fs::canonical(path("suite/pictures")).string() + "/golden.png 3\n");
    EXPECT_TRUE(fs::exists(path("work/pictures/look/report.json")) || r.status != 0);

    // A second run starts from an empty folder.
    root.writeFile("suite/pictures/look.scenario", "game ../../game\noptions --virtual-time --frames 3\n2 dump tree.json\n");
    // Planted in the work folder that the first run made, so its absence afterwards shows that the
    // folder was emptied and not just written over.
    root.writeFile("work/pictures/look/stale.png", "old");
    r = run({"--out", "work", "suite"});
    EXPECT_EQ(r.status, 0);
    // The first line is compared with itself because its text varies; what this checks is that
    // there are exactly two lines and that the second is the tally.
    EXPECT_EQ(r.out, (std::vector<std::string>{r.out.front(), "1 passed, 0 failed"}));
    EXPECT_TRUE(fs::is_regular_file(path("work/pictures/look/tree.json")));
    EXPECT_TRUE(fs::is_regular_file(path("work/pictures/look/report.json")));
    EXPECT_TRUE(fs::is_directory(path("work/pictures/look/writable")));
    EXPECT_FALSE(fs::exists(path("work/pictures/look/stale.png")));

    // A folder the runner did not make is left alone.
    root.writeFile("mine/pictures/look/keep.txt", "mine");
    // Here the work folder exists before any run has used it. The runner has to fail the scenario
    // and keep its hands off the file, where in the run before it cleared a folder of its own.
    r = run({"--out", "mine", "suite"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(lineStarting(r.out, "FAIL pictures/look: ").find("was not made by qnrun test"), std::string::npos);
    EXPECT_EQ(root.readFile("mine/pictures/look/keep.txt"), "mine");
}

// The suite holds one valid scenario, so whatever keeps the cases that name it from running is the
// command line and not the suite.
TEST_F(TestRunnerTest, ABadCommandLineOrAnEmptySuiteRunsNothing) {
    fs::create_directories(path("empty"));
    root.writeFile("suite/one.scenario", "game ../game\noptions --virtual-time --frames 1\n");
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--jobs", "0", "suite"}, {"--jobs=many", "suite"}, {"--timeout", "-1", "suite"},
        {"--bogus", "suite"}, {"nowhere"}, {"empty"}, {"suite", "--junit"},
    };
    // Each case must end with status 2, nothing on standard output and one line of error. The size
    // is an ASSERT because err[0] is read right after it.
    for (const auto& args : cases) {
        Result r = run(args);
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_TRUE(r.out.empty()) << shown;
        ASSERT_EQ(r.err.size(), 1u) << shown;
        // 13 is the length of "qnrun: test: " with its final blank.
        EXPECT_EQ(r.err[0].compare(0, 13, "qnrun: test: "), 0) << r.err[0];
    }
    // Checked once after all the cases: none of them may have got as far as making the default
    // work folder.
    EXPECT_FALSE(fs::exists(path("qnrun-test")));
    Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(hasLineStarting(help.out, "usage: qnrun test"));
}

TEST_F(TestRunnerTest, SuitesRunSideBySideAndTheirNamesKeepApart) {
    // Two suites with a scenario of the same name, and more scenarios than
    // jobs.
    for (const char* suite : {"a/tests", "b/tests"})
        for (int i = 1; i <= 3; ++i)
            root.writeFile(std::string(suite) + "/s" + std::to_string(i) + ".scenario",
                           "game ../../game\noptions --virtual-time --frames 2\n");
    // Both folders are called "tests", so the second suite's scenarios are shown under "tests-2".
    // The JUnit file instead names the suites by the paths given on the command line, in that
    // order.
    Result r = run({"--jobs", "2", "--junit", "junit.xml", "a/tests", "b/tests"});
    EXPECT_EQ(r.status, 0);
    // Six PASS lines and the tally. The PASS lines are looked up by name, not by position, as two
    // jobs may finish in any order.
    EXPECT_EQ(r.out.size(), 7u);
    EXPECT_EQ(r.out.back(), "6 passed, 0 failed");
    for (const char* name : {"tests/s1", "tests/s3", "tests-2/s1", "tests-2/s3"})
        EXPECT_TRUE(hasLineStarting(r.out, std::string("PASS ") + name + " (")) << name;
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(root.readFile("junit.xml").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* first = doc.FirstChildElement("testsuites")->FirstChildElement("testsuite");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Attribute("name"), "a/tests");
    ASSERT_NE(first->NextSiblingElement("testsuite"), nullptr);
    EXPECT_STREQ(first->NextSiblingElement("testsuite")->Attribute("name"), "b/tests");
}

// Does not use run(), which returns only when the runner has ended; here the runner has to be
// signalled while it is busy.
TEST_F(TestRunnerTest, AStoppedRunnerStopsItsRunsAndStillCloses) {
    // The 60 seconds are well beyond the longest wait below, so the run is ended by the signal and
    // not by its own timeout.
    root.writeFile("suite/a.scenario", "game ../endless\noptions --virtual-time --timeout 60\n");
    root.writeFile("suite/b.scenario", "game ../endless\noptions --virtual-time --timeout 60\n");
    // With exec the runner takes the shell's place and keeps its process id, so the signal sent to
    // pid reaches the runner itself and waitpid() gives the runner's own status.
    const std::string command = "cd " + quote(root.path()) + " && exec " + quote(qnrun) +
                                " test --jobs 1 --junit junit.xml suite >runner-out.txt 2>runner-err.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl() fails. _exit() ends the child without running the exit handlers
        // or flushing the buffers it copied from the test process.
        _exit(127);
    }
    // Once the first run has started.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(path("qnrun-test/a/log.txt")) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGTERM);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    // The runner has to catch the signal and exit by itself; one killed by the signal's default
    // action would fail here. The status follows the shell's convention, 128 + 15 = 143.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGTERM);
    const std::vector<std::string> out = lines(root.readFile("runner-out.txt"));
    // With one job, b is still waiting when a is stopped. It gets no line of its own and appears
    // only in the tally as skipped, which makes two lines in all.
    ASSERT_EQ(out.size(), 2u) << root.readFile("runner-out.txt");
    EXPECT_EQ(out[0], "FAIL a: stopped, as the runner was (signal 15)");
    EXPECT_EQ(out[1], "0 passed, 1 failed, 1 skipped");
    tinyxml2::XMLDocument doc;
    // Well-formed XML means that the report was finished, closing tags included, despite the early
    // stop.
    EXPECT_EQ(doc.Parse(root.readFile("junit.xml").c_str()), tinyxml2::XML_SUCCESS);
}
