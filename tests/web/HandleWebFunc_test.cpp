#include "stage/HandleWebFunc.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/MyGame.h"
#include "engine/network/HttpClient.h"
#include "stage/GameLayer.h"
#include "stage/StageTexts.h"
#include "support/LibraryTable.h"
#include "support/LocalHttpServer.h"
#include "support/OrderReport.h"
#include "support/StageEnv.h"
#include "support/WaitUntil.h"

using qntest::LocalHttpServer;

namespace {

// A stage, and form scripts run as run or request scripts of MyGame, each
// tracing its result and data when submitForm has completed.
class WebTest : public testing::Test {
protected:
    WebTest() {
        // Drops a client left by an earlier test before the stage is created, so each test begins
        // without one.
        engine::HttpClient::destroyInstance();
        env.call("v r\no createStage r\n");
    }
    // This body runs before the members are destroyed, so the client is gone before the server and
    // the environment are.
    ~WebTest() override { engine::HttpClient::destroyInstance(); }

    // A form script: the fields as "key value" pairs (text keys; a number
    // key goes in by index), then submitForm and two traces.
    std::string form(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                     const std::string& method) {
        std::string listing = "v r\nv a\nv url s \"" + url + "\"\nv m s \"" + method + "\"\nv data\n";
        listing += "o arrCreate a\n";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            listing += "v k" + std::to_string(i) + " s \"" + fields[i].first + "\"\n";
            listing += "v v" + std::to_string(i) + " s \"" + fields[i].second + "\"\n";
            listing += "o arrSet r a k" + std::to_string(i) + " v" + std::to_string(i) + "\n";
        }
        listing += "o submitForm r url a m data\no trace r r\no trace r data\n";
        return listing;
    }
    void run(const std::string& url, const std::string& listing) {
        env.write(url, listing);
        MyGame::getSingleton().runScript(url, nullptr);
        env.frames(1);
    }
    // Frames until the log has n lines; a loaded machine may take seconds.
    bool framesUntil(std::size_t n) {
        return qntest::waitUntil([&] { return env.log.size() >= n; }, [&] { env.frames(1); }, std::chrono::seconds(30),
                                 std::chrono::milliseconds(1));
    }
    std::shared_ptr<GameLayer> layer() { return GameLayer::find(); }

    qntest::StageEnv env;
    LocalHttpServer server;
};

}  // namespace

TEST(HandleWebFuncTable, TheOneOrder) {
    HandleWebFunc library;
    EXPECT_EQ(qntest::orderNames(library), std::vector<std::string>{"submitForm"});
    qntest::expectReadable(library);
}

TEST_F(WebTest, GetSendsTextKeyedFieldsInKeyOrderAfterAQuestionMark) {
    server.route("/login", {200, "welcome"});
    // The fields go in as b, a, 7 but come out as a=1&b=x: text keys are sorted, and 7 is stored
    // by index and so is not sent.
    run("test/form.qns", form(server.url("/login"), {{"b", "x"}, {"a", "1"}, {"7", "skipped"}}, "get"));
    ASSERT_TRUE(framesUntil(2));
    EXPECT_EQ(env.log, (std::vector<std::string>{"1", "welcome"}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/login?a=1&b=x");
    EXPECT_EQ(requests[0].headers["connection"], "Keep-Alive");
    // Counting tells a missing header from an empty one, which indexing with [] would not, since
    // it inserts an empty entry.
    EXPECT_EQ(requests[0].headers.count("cookie"), 0u);
}

TEST_F(WebTest, NumericOnlyFieldsSendNothing) {
    server.route("/bare", {200, "ok"});
    // With no text-keyed field the target stays "/bare", without a question mark. The method is
    // written in mixed case here and below, as its case does not matter.
    run("test/get.qns", form(server.url("/bare"), {{"0", "x"}}, "GET"));
    ASSERT_TRUE(framesUntil(2));
    run("test/post.qns", form(server.url("/bare"), {{"1", "y"}}, "Post"));
    // The log still holds the two lines of the first form, so the second is complete at four.
    ASSERT_TRUE(framesUntil(4));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/bare");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/bare");
    EXPECT_EQ(requests[1].body, "");
}

TEST_F(WebTest, FieldsArePercentEncoded) {
    server.route("/f", {200, "ok"});
    // "名" in GBK.
    run("test/form.qns", form(server.url("/f"), {{"q", "a&b=c d"}, {"n", "\xc3\xfb"}}, "post"));
    ASSERT_TRUE(framesUntil(2));
    auto requests = server.requests();
    // The separators inside a value must be escaped, or "a&b=c d" would be read as two fields. The
    // space becomes %20, not a plus sign.
    ASSERT_EQ(requests.size(), 1u);
    // GBK bytes of the name, each as %XX.
    EXPECT_EQ(requests[0].body, "n=%C3%FB&q=a%26b%3Dc%20d");
}

TEST_F(WebTest, BadArgumentsFailWithTheParameterErrorAndSendNothing) {
    const std::string bad = qn::texts::kFormBadParams.gbk;
    struct Row {
        std::string listing;
        std::string call;
    };
    const std::string url = server.url("/x");
    const Row rows[] = {
        {"v r\nv a\nv url s \"" + url + "\"\nv m s \"put\"\nv data\no arrCreate a\no submitForm r url a m data\n",
         "r=submitForm(url,a,m,data);"},
        {"v r\nv a\nv url s \"" + url + "\"\nv m s \"get\"\nv data\no arrCreate a\no arrDestroy r a\n"
         "o submitForm r url a m data\n",
         "r=submitForm(url,a,m,data);"},
    };
    for (const Row& row : rows) {
        env.log.clear();
        env.call(row.listing);
        ASSERT_FALSE(env.log.empty());
        EXPECT_EQ(env.log[0], qntest::report("submitForm", bad, row.call, "test/main.qns"));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebTest, ACookieGoesBackToItsKeyOnly) {
    LocalHttpServer::Route login{200, "in"};
    // The attribute after the semicolon is kept as part of the cookie: the whole header value is
    // stored and later sent back, Path included.
    login.extraHeaders = {"Set-Cookie: sid=42; Path=/"};
    server.route("/login", login);
    server.route("/next", {200, "next"});
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    run("test/a.qns", form(server.url("/login"), {}, "get"));
    ASSERT_TRUE(framesUntil(2));
    // The stored text is a complete header line, with "Cookie: " already in front of the value.
    EXPECT_EQ(layer()->getCookie(host), "Cookie: sid=42; Path=/");
    run("test/b.qns", form(server.url("/next"), {}, "get"));
    ASSERT_TRUE(framesUntil(4));
    // The same server under another name is another key.
    run("test/c.qns", form("http://localhost:" + std::to_string(server.port()) + "/next", {}, "get"));
    ASSERT_TRUE(framesUntil(6));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].headers.count("cookie"), 0u);
    EXPECT_EQ(requests[1].headers["cookie"], "sid=42; Path=/");
    EXPECT_EQ(requests[2].headers.count("cookie"), 0u);
}

TEST(WebCookieKey, HostWithPortOrTheWholeUrl) {
    const std::pair<std::string, std::string> rows[] = {
        {"http://example.org:8080/login?x=1", "example.org:8080"},
        {"http://example.org/a/b", "example.org"},
        {"http://example.org", "http://example.org"},
        {"see http://h:1/x", "h:1"},
        {"https://example.org:8443/a", "https://example.org:8443"},
        {"https://example.org", "https://example.org"},
        {"ftp://example.org/a", ""},
        {"", ""},
    };
    for (const auto& [url, key] : rows) EXPECT_EQ(GameLayer::cookieKey(url), key) << url;
}

TEST_F(WebTest, FailuresGiveZeroAndAnEmptyText) {
    // The answer has a body, but a status of 500 counts as a failure and the script must not see
    // "broken".
    server.route("/err", {500, "broken"});
    run("test/a.qns", form(server.url("/err"), {}, "get"));
    ASSERT_TRUE(framesUntil(2));
    // Nothing listens on the port of a closed server.
    uint16_t dead;
    {
        // The inner scope closes this server at once and leaves only its port number, so the next
        // request can't connect.
        LocalHttpServer gone;
        dead = gone.port();
    }
    run("test/b.qns", form("http://127.0.0.1:" + std::to_string(dead) + "/x", {}, "get"));
    ASSERT_TRUE(framesUntil(4));
    EXPECT_EQ(env.log, (std::vector<std::string>{"0", "", "0", ""}));
}

TEST_F(WebTest, TheBodyEndsAtItsFirstZeroByte) {
    // The length is given because a string built from the literal alone would already end at the
    // zero byte and the server would send only "ab".
    server.route("/z", {200, std::string("ab\0cd", 5)});
    run("test/form.qns", form(server.url("/z"), {}, "get"));
    ASSERT_TRUE(framesUntil(2));
    EXPECT_EQ(env.log, (std::vector<std::string>{"1", "ab"}));
}

TEST_F(WebTest, ASlowAnswerKeepsTheScriptWaitingWhileFramesRun) {
    LocalHttpServer::Route slow{200, "late answer"};
    slow.holdAfter = 4;
    server.route("/slow", slow);
    run("test/form.qns", form(server.url("/slow"), {}, "get"));
    // Going on only after the server holds its answer makes sure that the request is under way
    // while the other scripts run.
    ASSERT_TRUE(server.waitForHold());
    env.write("test/tick.qns", "v r\nv w s \"tick\"\no trace r w\n");
    for (int i = 0; i < 5; ++i) {
        // These go in as request scripts, so they can run while the form script is still waiting
        // for its answer.
        MyGame::getSingleton().requestScript("test/tick.qns", nullptr, false);
        env.frames(2);
    }
    // Five ticks and nothing else show that frames went on and that the form script traced nothing
    // before the release.
    EXPECT_EQ(env.log, std::vector<std::string>(5, "tick"));
    server.release();
    ASSERT_TRUE(framesUntil(7));
    EXPECT_EQ(env.log[5], "1");
    EXPECT_EQ(env.log[6], "late answer");
}

// Two waits at once: each completes with its own request's answer, whichever
// comes first; the game layer's state is the last request sent.
TEST_F(WebTest, EachWaiterTakesItsOwnAnswer) {
    LocalHttpServer::Route slow{200, "first"};
    slow.holdAfter = 2;
    server.route("/slow", slow);
    server.route("/fast", {200, "second"});
    run("test/one.qns", form(server.url("/slow"), {}, "get"));
    ASSERT_TRUE(server.waitForHold());
    env.write("test/two.qns", form(server.url("/fast"), {}, "get"));
    MyGame::getSingleton().requestScript("test/two.qns", nullptr, false);
    // The later request is answered while the first is still held.
    ASSERT_TRUE(framesUntil(2));
    EXPECT_EQ(env.log, (std::vector<std::string>{"1", "second"}));
    EXPECT_EQ(layer()->getHttpState(), GameLayer::kHttpSucceeded);
    EXPECT_EQ(layer()->getHttpResponse(), "second");
    server.release();
    ASSERT_TRUE(framesUntil(4));
    EXPECT_EQ(env.log, (std::vector<std::string>{"1", "second", "1", "first"}));
    // An earlier request's answer does not overwrite the last one's.
    EXPECT_EQ(layer()->getHttpResponse(), "second");
}

// The request that timed out is a failure with empty data, even though a
// request sent after it succeeded meanwhile.
TEST_F(WebTest, ATimedOutRequestFailsWhileALaterOneSucceeds) {
    engine::HttpClient::getInstance().setTimeoutForRead(1);
    LocalHttpServer::Route silent;
    silent.neverAnswer = true;
    server.route("/silent", silent);
    server.route("/fast", {200, "second"});
    run("test/one.qns", form(server.url("/silent"), {}, "get"));
    env.write("test/two.qns", form(server.url("/fast"), {}, "get"));
    MyGame::getSingleton().requestScript("test/two.qns", nullptr, false);
    ASSERT_TRUE(framesUntil(4));
    EXPECT_EQ(env.log, (std::vector<std::string>{"1", "second", "0", ""}));
}

// An answer without end, or larger than the body limit (shortened here), is
// a failed request; the next request is answered as usual.
TEST_F(WebTest, AnAnswerPastTheBodyLimitFailsTheForm) {
    engine::HttpClient::Limits limits;
    limits.bodyBytes = 64 * 1024;
    engine::HttpClient::getInstance().setLimits(limits);
    LocalHttpServer::Route endless;
    endless.endless = true;
    server.route("/endless", endless);
    LocalHttpServer::Route big;
    big.generatedSize = 64 * 1024 + 1;
    big.announceLength = false;
    server.route("/big", big);
    server.route("/ok", {200, "ok"});
    run("test/a.qns", form(server.url("/endless"), {}, "get"));
    ASSERT_TRUE(framesUntil(2));
    run("test/b.qns", form(server.url("/big"), {}, "post"));
    ASSERT_TRUE(framesUntil(4));
    run("test/c.qns", form(server.url("/ok"), {}, "get"));
    ASSERT_TRUE(framesUntil(6));
    EXPECT_EQ(env.log, (std::vector<std::string>{"0", "", "0", "", "1", "ok"}));
}

// A Set-Cookie line past 4 KiB would go back with every later request: it
// is not stored, and the cookie stored before stays.
TEST_F(WebTest, ACookieLineOver4KiBIsNotStored) {
    LocalHttpServer::Route login{200, "in"};
    login.extraHeaders = {"Set-Cookie: sid=42"};
    server.route("/login", login);
    LocalHttpServer::Route huge{200, "huge"};
    huge.extraHeaders = {"Set-Cookie: big=" + std::string(90 * 1024, 'c')};
    server.route("/huge", huge);
    server.route("/next", {200, "next"});
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    run("test/a.qns", form(server.url("/login"), {}, "get"));
    ASSERT_TRUE(framesUntil(2));
    run("test/b.qns", form(server.url("/huge"), {}, "get"));
    ASSERT_TRUE(framesUntil(4));
    EXPECT_EQ(env.log[3], "huge") << "the answer itself is delivered";
    EXPECT_EQ(layer()->getCookie(host), "Cookie: sid=42");
    run("test/c.qns", form(server.url("/next"), {}, "get"));
    ASSERT_TRUE(framesUntil(6));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].headers["cookie"], "sid=42");
}

TEST(WebCookieLine, TheFirstCookieLineUpTo4KiB) {
    const std::string fits = "Cookie: " + std::string(GameLayer::kMaxCookieLine - 8, 'v');
    const std::string over = fits + "v";
    const std::pair<std::string, std::string> rows[] = {
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\n\r\n", "Cookie: a=1; Path=/"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n", "Cookie: a=1"},
        {"HTTP/1.1 200 OK\r\nSet-" + fits + "\r\n\r\n", fits},
        {"HTTP/1.1 200 OK\r\nSet-" + over + "\r\n\r\n", ""},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: unended", ""},
        {"HTTP/1.1 200 OK\r\n\r\n", ""},
    };
    for (const auto& [headers, line] : rows) EXPECT_EQ(GameLayer::cookieLineOf(headers), line) << headers.size();
}
