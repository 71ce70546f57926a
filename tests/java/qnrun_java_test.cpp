// qnrun with and without --classpath: the real program on a game directory
// in a temporary folder, its exit status and its log.

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/JniHelper.h"
#include "stage/HandleJavaFunc.h"
#include "support/MidCode.h"
#include "support/QnrunOrders.h"
#include "support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

struct Result {
    // -1 stands for a run that did not exit by itself, such as one ended by a signal, so it
    // matches no real exit status.
    int status = -1;
    Lines log;
};

class QnrunJavaTest : public testing::Test {
protected:
    QnrunJavaTest() {
        // onInit calls JavaSide.echo twice, with 12 and abc, then without arguments.
        temp.writeFile("game/script/gameFrame/onInit.qns.xml",
                       qntest::assemble("v r\nv x\nv cls s \"qntest/JavaSide\"\nv fn s \"echo\"\n"
                                        "v a n 12\nv b s \"abc\"\n"
                                        "o javaExec r cls fn a b\no trace x r\n"
                                        "o javaExec r cls fn\no trace x r\n"));
    }

    // Runs qnrun through the shell and waits for it. Its stderr goes to the log, which each run
    // overwrites; an empty game means the one the constructor wrote. Paths stand in single quotes,
    // so they must hold none themselves, and options must arrive already quoted.
    Result run(const std::string& options, const std::string& game = "") {
        const std::string log = temp.path() + "/log.txt";
        const std::string command = std::string("'") + QNRUN_PATH + "' --frames 2 --writable '" + temp.path() +
                                    "/writable' " + options + " '" + (game.empty() ? temp.path() + "/game" : game) +
                                    "' >/dev/null 2>'" + log + "'";
        Result r;
        int status = std::system(command.c_str());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The game's lines; qnrun's own start with "qnrun: " (this game has
        // no stage, which ends the run after onInit).
        std::istringstream in(temp.readFile("log.txt"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("qnrun: ", 0) != 0) r.log.push_back(line);
        return r;
    }

    qntest::TempDir temp;
};

}  // namespace

TEST_F(QnrunJavaTest, ClasspathStartsAVirtualMachineForTheGame) {
    // The first entry does not exist: the machine must still start and find JavaSide in the jar
    // behind the colon.
    Result r = run(std::string("--classpath '") + temp.path() + "/nothing-here:" + QN_TEST_JAR + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, (Lines{"2:[12][abc]", "1:[]"}));
}

TEST_F(QnrunJavaTest, WithoutAClasspathJavaCallsGiveEmptyTextsAndTheLogSaysWhyOnce) {
    Result r = run("");
    EXPECT_EQ(r.status, 0);
    // The game makes two Java calls but the note is logged once; the two empty lines are the
    // traces of r.
    EXPECT_EQ(r.log, (Lines{engine::JniHelper::noVmNote(), "", ""}));
}

TEST_F(QnrunJavaTest, AnEmptyClasspathIsABadCommandLine) {
    // run() is not used here because it drops lines starting with "qnrun: ", and such a line is
    // what this test compares.
    const std::string log = temp.path() + "/log.txt";
    const std::string command =
        std::string("'") + QNRUN_PATH + "' --classpath '' '" + temp.path() + "/game' 2>'" + log + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    EXPECT_EQ(temp.readFile("log.txt"), "qnrun: --classpath takes a class path, not an empty one (try --help)\n");
}

TEST_F(QnrunJavaTest, TheHelloExampleAsksItsJavaSide) {
    Result r = run(std::string("--utf8 --classpath '") + QN_HELLO_JAR + "'",
                   std::string(QN_SOURCE_PATH) + "/examples/hello");
    EXPECT_EQ(r.status, 0);
    ASSERT_GE(r.log.size(), 2u);
    EXPECT_EQ(r.log[0], "你好, hello from the game core");
    // Searching back from position 0 can match only a prefix. What stands between it and the
    // argument count is not compared, only shown on failure.
    EXPECT_EQ(r.log[1].rfind("Java says: hello from Java ", 0), 0u) << r.log[1];
    EXPECT_NE(r.log[1].find(", 2 arguments"), std::string::npos) << r.log[1];
}

TEST(QnrunJavaOrders, QnrunListsJavaExecWithItsRemark) {
    const Lines lines = qntest::qnrunOrderLines(QNRUN_PATH, "HandleJavaFunc", "--raw-text");
    EXPECT_EQ(lines, qntest::tableLines("HandleJavaFunc", HandleJavaFunc()));
    // Two empty lists would be equal as well, so the size is checked on its own.
    EXPECT_EQ(lines.size(), 1u);
}
