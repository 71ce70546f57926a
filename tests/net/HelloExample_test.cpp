// The hello example's network part end to end: qnrun on a copy of
// examples/hello whose client points at tools/echo_server.py on a free port.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/QnrunPath.h"
#include "support/TempDir.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawnp so that the child
// inherits the environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are. A file that can't be opened yields an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The echo server in a child process, on a port the system picks.
class EchoServer {
public:
    // Starts the script with its stdout on a pipe, then reads the chosen port from there. On
    // failure port stays 0, which is what the tests check.
    explicit EchoServer(const std::string& script) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const char* argv[] = {"python3", script.c_str(), "--port", "0", nullptr};
        // The value of pid is unspecified after a failed spawn, so it is set back to -1; the wait
        // loop and the destructor act only on a positive pid.
        if (posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // While the parent held its own write end, read() could not report end of file if the
        // child exited early, and the loop would run to its deadline.
        close(fds[1]);
        out = fds[0];
        // The first line names the port; wait for it with a deadline.
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid > 0 && line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out, POLLIN, 0};
            // Waiting in slices of 100 ms lets the loop look at the deadline again even if the
            // child prints nothing.
            if (::poll(&p, 1, 100) <= 0) continue;
            char c[256];
            ssize_t n = read(out, c, sizeof c);
            if (n <= 0) break;
            line.append(c, static_cast<std::size_t>(n));
        }
        std::smatch m;
        if (std::regex_search(line, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) port = std::stoi(m[1]);
    }
    // Waiting after the signal means the process is gone when the destructor returns, so it no
    // longer listens on its port. The pipe's read end stays open until then, so later output from
    // the server does not hit a broken pipe.
    ~EchoServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
        }
        if (out >= 0) close(out);
    }
    int port = 0;

private:
    pid_t pid = -1;
    int out = -1;
};

class HelloExampleTest : public testing::Test {
protected:
    void SetUp() override {
        const char* qnrun = qntest::qnrunPath();
        const char* source = std::getenv("QN_SOURCE_DIR");
#ifdef QN_SOURCE_PATH
        // The environment variable wins; the path built in is the fallback.
        if (!source) source = QN_SOURCE_PATH;
#endif
        if (!qnrun || !source) GTEST_SKIP() << "QNRUN and QN_SOURCE_DIR are not set";
        qnrunPath = qnrun;
        sourceDir = source;
        // The tests rewrite the client's port, so they work on a copy and leave the source tree
        // alone.
        fs::copy(sourceDir / "examples/hello", game(), fs::copy_options::recursive);
    }
    fs::path game() const { return fs::path(temp.path()) / "hello"; }

    // Points the example's client at `port`.
    void usePort(int port) {
        const fs::path net = game() / "script/hello/net.qns.xml";
        std::string xml = readAll(net);
        // This must match the example's XML exactly, 9123 included, or the assertion below fails.
        const std::string from = "<v n=\"port\" t=\"n\">9123</v>";
        auto at = xml.find(from);
        ASSERT_NE(at, std::string::npos);
        xml.replace(at, from.size(), "<v n=\"port\" t=\"n\">" + std::to_string(port) + "</v>");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // qnrun reads it.
        std::ofstream(net, std::ios::binary) << xml;
    }

    // Runs the example in real time (replies take real time to arrive) and
    // returns its log lines.
    std::vector<std::string> run(int frames) {
        const fs::path log = fs::path(temp.path()) / "log.txt";
        const std::string command = "'" + qnrunPath + "' --frames " + std::to_string(frames) + " --fps 100 --utf8 --writable '" + temp.path() +
                                    "/writable' '" + game().string() + "' >/dev/null 2>'" + log.string() + "'";
        // A failed exit status is recorded without stopping, so the log is still returned for the
        // test to print.
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::vector<std::string> lines;
        std::istringstream in(readAll(log));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Compares whole lines, so the "could not connect to the echo server" message does not count
    // as "connected to the echo server".
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    qntest::TempDir temp;
    std::string qnrunPath;
    fs::path sourceDir;
};

}  // namespace

TEST_F(HelloExampleTest, TalksToTheEchoServer) {
    EchoServer echo((sourceDir / "tools/echo_server.py").string());
    ASSERT_GT(echo.port, 0) << "the echo server did not start";
    usePort(echo.port);
    // 300 frames at 100 a second give the connection and the reply about three seconds.
    auto log = run(300);
    std::string all;
    for (const auto& l : log) all += l + "\n";
    EXPECT_TRUE(has(log, "connected to the echo server")) << all;
    EXPECT_TRUE(has(log, "sent: 你好, echo server")) << all;
    EXPECT_TRUE(has(log, "echoed: 你好, echo server")) << all;
}

TEST_F(HelloExampleTest, WithoutAServerReportsTheFailedStartAndCarriesOn) {
    int port;
    {
        // A port that was free a moment ago: nothing listens there.
        EchoServer gone((sourceDir / "tools/echo_server.py").string());
        // Copied out because the server ends with this block, before qnrun starts.
        port = gone.port;
    }
    ASSERT_GT(port, 0);
    usePort(port);
    auto log = run(150);
    std::string all;
    for (const auto& l : log) all += l + "\n";
    EXPECT_TRUE(has(log, "could not connect to the echo server (start failed); carrying on without it")) << all;
    EXPECT_FALSE(has(log, "connected to the echo server")) << all;
    // The rest of the example ran all the same.
    EXPECT_TRUE(has(log, "sum of 1..100 = 5050")) << all;
}
