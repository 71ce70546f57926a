#include "net/QNDownFileMgr.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/LocalHttpServer.h"
#include "support/ScriptEnv.h"
#include "support/WaitUntil.h"

using qn::QNDownFileMgr;
using qntest::LocalHttpServer;
namespace fs = std::filesystem;

namespace {

// Builds the contents expected for a route with generatedSize, computing each byte from its offset
// with the server's own function.
std::string pattern(uint64_t size) {
    std::string out(size, '\0');
    for (uint64_t i = 0; i < size; ++i) out[i] = LocalHttpServer::patternByte(i);
    return out;
}

// Scripts start downloads with `down` and poll `downPercent`, a frame at a
// time; the manager's worker does the transfer.
class DownloadTest : public testing::Test {
protected:
    // The url and path are pasted between quotes without escaping, so neither may contain a double
    // quote. The error check covers the script alone: a download that fails later leaves no script
    // error and shows up as -1 in percent().
    void down(const std::string& url, const std::string& path) {
        env.runListing("v r\nv u s \"" + url + "\"\nv p s \"" + path + "\"\no down r u p\n");
        EXPECT_TRUE(env.frame.errors.empty());
    }
    // Each call runs a fresh listing and reads the result from that script's own variable p, so
    // nothing carries over between polls.
    double percent() {
        auto s = env.runListing("v p\no downPercent p\n");
        EXPECT_EQ(s->getVar("p")->getType(), qn::QNVar::kNumber);
        return s->getVar("p")->toNumber();
    }
    // Runs frames and polls downPercent until the condition holds or ten
    // seconds pass; the last value seen is left in `seen`.
    bool untilPercent(const std::function<bool(double)>& done) {
        // The value is stored before the condition is tested, so a timeout can still print the
        // last one through `<< seen`.
        return framesUntil([&] { return done(seen = percent()); });
    }
    // Waits until the queue is empty and no download runs.
    bool idle() {
        // The progress number cannot replace this check: 0 may mean not started or length unknown,
        // and 1 or -1 may belong to the download before.
        return framesUntil([] { return !QNDownFileMgr::getSingleton().isBusy(); });
    }
    // Runs frames until the condition holds or ten seconds pass.
    template <class Done>
    bool framesUntil(Done done) {
        return qntest::waitUntil(done, [&] { env.frame.update(0); }, std::chrono::seconds(10),
                                 std::chrono::milliseconds(1));
    }
    std::string path(const std::string& name) const { return files.path() + "/" + name; }
    // Lists every name directly inside the temporary directory, so a leftover partial file is
    // noticed whatever it is called. A set is used because directory iteration has no fixed order.
    std::set<std::string> entries() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(files.path())) out.insert(e.path().filename().string());
        return out;
    }
    // Runs even when an ASSERT has ended the test early. Without the wait, the manager's worker
    // could still be using the server and the directory while the fixture destroys them.
    void TearDown() override { EXPECT_TRUE(idle()); }

    // Members are destroyed in reverse order, so the script environment goes first and the server
    // last.
    LocalHttpServer server;
    qntest::TempDir files;
    qntest::ScriptEnv env;
    double seen = 0;
};

}  // namespace

// Kept first: the manager is created by this test's first order (ctest runs
// every test in a process of its own).
TEST_F(DownloadTest, PercentIsZeroBeforeAnyDownload) { EXPECT_EQ(percent(), 0); }

TEST_F(DownloadTest, ProgressRunsFromFractionsToOneAndReplacesTheFile) {
    LocalHttpServer::Route big;
    big.generatedSize = 1 << 20;
    // The server pauses after 262144 of 1048576 bytes, which caps the progress at 0.25 until
    // release() is called.
    big.holdAfter = 1 << 18;
    server.route("/big.bin", big);
    files.writeFile("big.bin", "old");
    down(server.url("/big.bin"), path("big.bin"));
    ASSERT_TRUE(server.waitForHold());
    // A quarter has been sent: the progress shows a fraction of at most that,
    // and the old file is still in place while the transfer runs.
    ASSERT_TRUE(untilPercent([](double p) { return p > 0; })) << seen;
    EXPECT_LE(seen, 0.25);
    EXPECT_EQ(files.readFile("big.bin"), "old");
    server.release();
    ASSERT_TRUE(untilPercent([](double p) { return p == 1; })) << seen;
    // Read as soon as 1 is seen, without waiting for idle: the finished file has to be in place
    // before the manager reports 1.
    EXPECT_EQ(files.readFile("big.bin"), pattern(1 << 20));
    ASSERT_TRUE(idle());
    EXPECT_EQ(entries(), std::set<std::string>{"big.bin"});
}

TEST_F(DownloadTest, UnannouncedLengthKeepsZeroUntilTheEnd) {
    LocalHttpServer::Route open;
    open.generatedSize = 100000;
    open.announceLength = false;
    open.holdAfter = 30000;
    server.route("/open.bin", open);
    down(server.url("/open.bin"), path("open.bin"));
    ASSERT_TRUE(server.waitForHold());
    // Fifty polls with a short sleep give the 30000 bytes already sent time to arrive, so the zero
    // is checked while data is coming in.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(percent(), 0);
        env.frame.update(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server.release();
    // Stops at the first value other than 0, so the next check proves that progress jumps straight
    // to 1 with no fraction in between.
    ASSERT_TRUE(untilPercent([](double p) { return p != 0; })) << seen;
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(files.readFile("open.bin"), pattern(100000));
}

TEST_F(DownloadTest, FailuresGiveMinusOneAndKeepTheOldFile) {
    LocalHttpServer::Route missing;
    missing.status = 404;
    missing.body = "no such file";
    server.route("/missing", missing);
    LocalHttpServer::Route broken;
    broken.status = 500;
    broken.body = "server error page";
    server.route("/broken", broken);
    LocalHttpServer::Route cut;
    cut.generatedSize = 1 << 20;
    // The connection closes after 300000 of the 1048576 bytes, so a partial transfer exists that
    // must not replace the old file.
    cut.cutAfter = 300000;
    server.route("/cut", cut);

    struct Case {
        const char* name;
        std::string url;
        std::string target;
    };
    // The .invalid ending is reserved and never resolves, so that case does not depend on the
    // network. The last case names a directory that must not be created.
    const Case cases[] = {
        {"error status 404", server.url("/missing"), "kept.bin"},
        {"error status 500", server.url("/broken"), "kept.bin"},
        {"server closes mid-file", server.url("/cut"), "kept.bin"},
        {"name does not resolve", "http://no-such-host.invalid/file", "kept.bin"},
        {"directory does not exist", server.url("/cut"), "nowhere/file.bin"},
    };
    files.writeFile("kept.bin", "the old file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        down(c.url, path(c.target));
        // The progress may still be -1 from the case before, so it is read only once this download
        // is over.
        ASSERT_TRUE(idle());
        EXPECT_EQ(percent(), -1);
        EXPECT_EQ(files.readFile("kept.bin"), "the old file");
        // Nothing is left beside it: no partial file, no new directory.
        EXPECT_EQ(entries(), std::set<std::string>{"kept.bin"});
    }
}

TEST_F(DownloadTest, RedirectsAreFollowedAndAnUnfollowableOneFails) {
    LocalHttpServer::Route data;
    data.body = "the data";
    server.route("/data", data);
    LocalHttpServer::Route moved;
    moved.status = 302;
    moved.body = "<html>moved</html>";
    moved.extraHeaders = {"Location: " + server.url("/data")};
    server.route("/moved", moved);
    // A 301 without a Location header: its body must not be saved as if it were the file.
    LocalHttpServer::Route noTarget;
    noTarget.status = 301;
    noTarget.body = "moved, but nowhere";
    server.route("/no-target", noTarget);
    // This route redirects to itself, so the download can end only if the number of redirects
    // followed is limited.
    LocalHttpServer::Route loop;
    loop.status = 302;
    loop.body = "again";
    loop.extraHeaders = {"Location: " + server.url("/loop")};
    server.route("/loop", loop);

    down(server.url("/moved"), path("data.bin"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(percent(), 1);
    EXPECT_EQ(files.readFile("data.bin"), "the data");

    files.writeFile("kept.bin", "the old file");
    for (const char* route : {"/no-target", "/loop"}) {
        SCOPED_TRACE(route);
        down(server.url(route), path("kept.bin"));
        ASSERT_TRUE(idle());
        EXPECT_EQ(percent(), -1);
        EXPECT_EQ(files.readFile("kept.bin"), "the old file");
    }
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(entries(), (std::set<std::string>{"data.bin", "kept.bin"}));
}

TEST_F(DownloadTest, DownloadsRunOneAfterAnother) {
    LocalHttpServer::Route first;
    first.generatedSize = 200000;
    first.holdAfter = 100000;
    server.route("/first", first);
    LocalHttpServer::Route second;
    second.generatedSize = 50000;
    // With no announced length the second download stays at 0 while it runs, so a value left over
    // from the first would be noticed.
    second.announceLength = false;
    second.holdAfter = 1000;
    server.route("/second", second);

    down(server.url("/first"), path("first.bin"));
    down(server.url("/second"), path("second.bin"));
    ASSERT_TRUE(server.waitForHold(1));
    ASSERT_TRUE(untilPercent([](double p) { return p > 0; })) << seen;
    // The first is held at 100000 of 200000 bytes, hence at most 0.5.
    EXPECT_LE(seen, 0.5);
    EXPECT_EQ(server.requests().size(), 1u);  // the second waits in the queue

    server.release();
    ASSERT_TRUE(server.waitForHold(2));
    // The second has started: its progress began again at 0, and its length
    // is not announced, so it stays there while it runs.
    EXPECT_EQ(percent(), 0);
    // Checked while the second is still held, which shows that the first file is complete before
    // the next transfer starts.
    EXPECT_EQ(files.readFile("first.bin"), pattern(200000));
    server.release();
    ASSERT_TRUE(idle());
    EXPECT_EQ(percent(), 1);
    EXPECT_EQ(files.readFile("second.bin"), pattern(50000));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/first");
    EXPECT_EQ(requests[1].target, "/second");
}

TEST_F(DownloadTest, OnlyWebServersAreFetchedAndRedirectsStayOnThem) {
    files.writeFile("secret.txt", "local secret");
    LocalHttpServer::Route toFile;
    toFile.status = 302;
    toFile.body = "moved";
    toFile.extraHeaders = {"Location: file://" + path("secret.txt")};
    server.route("/to-file", toFile);

    const std::string cases[] = {
        "file://" + path("secret.txt"),
        server.url("/to-file"),
        "dict://127.0.0.1:" + std::to_string(server.port()) + "/d:word",
        "ftp://127.0.0.1:" + std::to_string(server.port()) + "/file",
    };
    files.writeFile("kept.bin", "the old file");
    for (const std::string& url : cases) {
        SCOPED_TRACE(url);
        down(url, path("kept.bin"));
        ASSERT_TRUE(idle());
        EXPECT_EQ(percent(), -1);
        EXPECT_EQ(files.readFile("kept.bin"), "the old file");
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"kept.bin", "secret.txt"}));
    // Only the redirecting request reached the server: no other protocol
    // sent it bytes.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/to-file");
}

TEST_F(DownloadTest, ABodyThatIsNotTheDeclaredFileFails) {
    // 204 is a success status that carries no body, so a good status alone must not count as a
    // received file.
    LocalHttpServer::Route noContent;
    noContent.status = 204;
    server.route("/no-content", noContent);
    LocalHttpServer::Route shortBody;
    shortBody.body = std::string(1000, 'x');
    // Only 400 of the 1000 bytes are sent before the connection closes.
    shortBody.cutAfter = 400;
    server.route("/short", shortBody);
    LocalHttpServer::Route twoLengths;
    twoLengths.body = "0123456789";
    // The added header claims 4 bytes for a body of 10. The download has to fail, keeping neither
    // the first 4 bytes nor all 10.
    twoLengths.extraHeaders = {"Content-Length: 4"};
    server.route("/two-lengths", twoLengths);

    files.writeFile("kept.bin", "the old file");
    for (const char* route : {"/no-content", "/short", "/two-lengths"}) {
        SCOPED_TRACE(route);
        down(server.url(route), path("kept.bin"));
        ASSERT_TRUE(idle());
        EXPECT_EQ(percent(), -1);
        EXPECT_EQ(files.readFile("kept.bin"), "the old file");
    }
    EXPECT_EQ(entries(), std::set<std::string>{"kept.bin"});
}

TEST_F(DownloadTest, AStalledDownloadFailsAndTheNextOneStarts) {
    // The limit is one second so that two stalled downloads and a good one fit into the ten
    // seconds idle() allows.
    QNDownFileMgr::getSingleton().setStallSeconds(1);
    LocalHttpServer::Route silent;
    silent.neverAnswer = true;
    server.route("/silent", silent);
    LocalHttpServer::Route slow;
    slow.body = "slow file";
    // The 1500 ms drip is longer than the one-second limit, so this download stalls although the
    // server does answer.
    slow.drip = std::chrono::milliseconds(1500);
    server.route("/slow", slow);
    LocalHttpServer::Route data;
    data.body = "the data";
    server.route("/data", data);

    files.writeFile("kept.bin", "the old file");
    down(server.url("/silent"), path("kept.bin"));
    down(server.url("/slow"), path("kept.bin"));
    down(server.url("/data"), path("data.bin"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(percent(), 1);
    EXPECT_EQ(files.readFile("data.bin"), "the data");
    EXPECT_EQ(files.readFile("kept.bin"), "the old file");
    EXPECT_EQ(entries(), (std::set<std::string>{"data.bin", "kept.bin"}));
    // All three requests arrived, so the first two failed while waiting for data and not for want
    // of a connection.
    EXPECT_EQ(server.requests().size(), 3u);
    // The manager keeps its settings after the test, so the short limit is lifted for whatever
    // uses it next.
    QNDownFileMgr::getSingleton().setStallSeconds(30);
}

// A server that drips a couple of bytes a second is above a byte a second but
// far below any useful rate: the download fails once it has been below the
// floor for the stall time (shortened here), and the next one starts.
TEST_F(DownloadTest, ADripBelowTheFloorFailsAndTheNextOneStarts) {
    QNDownFileMgr::getSingleton().setStallSeconds(1);
    LocalHttpServer::Route drip;
    drip.body = std::string(200, 'd');
    drip.drip = std::chrono::milliseconds(500);
    server.route("/drip", drip);
    LocalHttpServer::Route data;
    data.body = "the data";
    server.route("/data", data);

    files.writeFile("kept.bin", "the old file");
    down(server.url("/drip"), path("kept.bin"));
    down(server.url("/data"), path("data.bin"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(percent(), 1);
    EXPECT_EQ(files.readFile("data.bin"), "the data");
    EXPECT_EQ(files.readFile("kept.bin"), "the old file");
    EXPECT_EQ(entries(), (std::set<std::string>{"data.bin", "kept.bin"}));
    QNDownFileMgr::getSingleton().setStallSeconds(QNDownFileMgr::kStallSeconds);
}
