/*
 * Drives the HTTP client against a server on the loopback and checks what reaches the response
 * callbacks. The fixture makes requests whose callback copies the response into a vector of the
 * test, and because delivery happens in the frame loop, tests wait by running Director frames
 * until enough responses came. Client and Director are shared instances, so the fixture resets
 * them around each test. Requests in flight together finish in no fixed order; tests therefore
 * match responses by their request or check them alike.
 */
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Director.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"
#include "support/LocalHttpServer.h"
#include "support/WaitUntil.h"

using namespace engine;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance().reset(); }
    void TearDown() override {
        // The client goes first, so that no transfer of this test can hand a delivery to the
        // Director that the next test starts with.
        HttpClient::destroyInstance();
        Director::getInstance().reset();
    }

    // The callback holds `into` by reference, so the vector must live until the response came or
    // the client is destroyed. The request is returned unsent: callers may still set type, data,
    // headers or target before send().
    std::shared_ptr<HttpRequest> request(const std::string& url, std::vector<HttpResponse>& into) {
        auto r = std::make_shared<HttpRequest>();
        r->setUrl(url);
        r->setResponseCallback([&into, main = mainThread](const HttpResponse& response) {
            EXPECT_EQ(std::this_thread::get_id(), main) << "delivered on the main thread";
            into.push_back(response);
        });
        return r;
    }
    // Runs frames until `count` responses came or the deadline passed.
    static bool frameUntil(const std::vector<HttpResponse>& got, std::size_t count) {
        return framesUntil([&] { return got.size() >= count; });
    }
    template <class Done>
    static bool framesUntil(Done done) {
        // Waiting has to turn frames, since a response is delivered from mainLoop(); sleeping
        // alone would run into the ten seconds. The result is false on timeout.
        return qntest::waitUntil(done, [] { Director::getInstance().mainLoop(1.0f / 60); }, std::chrono::seconds(10),
                                 std::chrono::milliseconds(2));
    }

    // Taken when the fixture is built, on the thread that also runs the test body and its frames.
    std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(HttpClientTest, GetAndPostCompleteInTheFrameLoop) {
    qntest::LocalHttpServer server;
    server.route("/hello", {200, "hi there"});
    server.route("/form", {201, "made"});
    server.route("/missing", {404, "no"});
    std::vector<HttpResponse> got;
    auto& client = HttpClient::getInstance();
    client.send(request(server.url("/hello"), got));
    ASSERT_TRUE(frameUntil(got, 1));
    EXPECT_TRUE(got[0].succeed);
    EXPECT_EQ(got[0].responseCode, 200);
    EXPECT_EQ(got[0].body, "hi there");
    // The header text includes the status line, not just the fields after it.
    EXPECT_NE(got[0].headers.find("HTTP/1.1 200"), std::string::npos);

    auto post = request(server.url("/form"), got);
    post->setRequestType(HttpRequest::Type::Post);
    // The explicit length of 8 carries the zero byte and the 'x' behind it; built from the bare
    // literal, the string would end after "a=1&b=".
    post->setRequestData(std::string("a=1&b=\0x", 8));
    post->setHeaders({"X-Probe: yes"});
    auto missing = request(server.url("/missing"), got);
    client.send(post);
    client.send(missing);
    ASSERT_TRUE(frameUntil(got, 3));
    // Both are in flight at once: either may come back first.
    const HttpResponse& made = got[1].request == post ? got[1] : got[2];
    // If got[1] is not the request looked for, got[2] is taken unchecked; the two asserts below
    // catch a response that came twice or belongs to neither.
    const HttpResponse& notFound = got[1].request == missing ? got[1] : got[2];
    ASSERT_EQ(made.request, post);
    ASSERT_EQ(notFound.request, missing);
    EXPECT_EQ(made.responseCode, 201);
    EXPECT_TRUE(made.succeed);
    EXPECT_EQ(notFound.responseCode, 404);
    // An error status clears `succeed` but leaves `error` empty, so a caller can tell a 404 from a
    // transfer that broke down.
    EXPECT_FALSE(notFound.succeed) << "a completed transfer with an error status";
    EXPECT_TRUE(notFound.error.empty());
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    // The first request was answered before the other two were sent, so seen[0] is the GET of
    // /hello and the POST is at 1 or 2.
    const auto& posted = seen[1].method == "POST" ? seen[1] : seen[2];
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.body, std::string("a=1&b=\0x", 8));
    // The server keeps header names in lower case, hence "x-probe" for the "X-Probe" that was
    // sent.
    EXPECT_EQ(posted.headers.at("x-probe"), "yes");
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(HttpClientTest, FailuresAreReportedAndOtherSchemesRefused) {
    std::vector<HttpResponse> got;
    auto& client = HttpClient::getInstance();
    client.setTimeoutForConnect(2);
    // Port 1 on the loopback: nothing listens there.
    client.send(request("http://127.0.0.1:1/", got));
    // The file very likely exists on the machine, so a client that followed the scheme would
    // succeed and return its text.
    client.send(request("file:///etc/hostname", got));
    ASSERT_TRUE(frameUntil(got, 2));
    for (const auto& r : got) {
        EXPECT_FALSE(r.succeed) << r.request->getUrl();
        EXPECT_FALSE(r.error.empty()) << r.request->getUrl();
        EXPECT_TRUE(r.body.empty()) << r.request->getUrl();
    }
}

TEST_F(HttpClientTest, AResponseWhoseTargetIsGoneIsDropped) {
    qntest::LocalHttpServer server;
    server.route("/x", {200, "x"});
    std::vector<HttpResponse> got;
    auto& client = HttpClient::getInstance();
    auto owner = std::make_shared<int>(1);
    auto doomed = request(server.url("/x"), got);
    doomed->setTarget(owner);
    client.send(doomed);
    // The request must not keep its target alive: this drops the last reference the test holds
    // while the transfer may still be running.
    owner.reset();
    client.send(request(server.url("/x"), got));
    ASSERT_TRUE(frameUntil(got, 1));
    // The second response can arrive before the doomed transfer is done. Running on until nothing
    // is pending gives a wrong delivery the chance to show up; a timeout here is caught by the
    // next check.
    framesUntil([&] { return client.pendingCount() == 0; });
    EXPECT_EQ(client.pendingCount(), 0u);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].request, doomed);
}

TEST_F(HttpClientTest, DestroyingTheClientDropsWhatItHasNotDelivered) {
    qntest::LocalHttpServer server;
    server.route("/x", {200, "x"});
    std::vector<HttpResponse> got;
    HttpClient::getInstance().send(request(server.url("/x"), got));
    // The step between tries is empty on purpose: a frame run here could deliver the response
    // before the client is destroyed.
    ASSERT_TRUE(qntest::waitUntil([&] { return !server.requests().empty(); }, [] {}, std::chrono::seconds(10),
                                  std::chrono::milliseconds(2)));
    // The transfer is aborted, or it completed and its delivery is already
    // queued for the frame loop: either way nothing arrives.
    HttpClient::destroyInstance();
    // A delivery left in the queue would run in one of these frames and fill `got`.
    for (int i = 0; i < 5; ++i) Director::getInstance().mainLoop(1.0f / 60);
    EXPECT_TRUE(got.empty());
}

// Bodies and header texts are kept in memory for their readers, so each has
// a ceiling (shortened here); an answer past it fails as a whole, and one
// without end is cut at it instead of growing until memory runs out.
TEST_F(HttpClientTest, AnswersPastTheLimitsFailAndKeepNothing) {
    constexpr std::size_t kLimit = 64 * 1024;
    auto& client = HttpClient::getInstance();
    HttpClient::Limits limits;
    limits.bodyBytes = kLimit;
    limits.headerBytes = 16 * 1024;
    client.setLimits(limits);
    qntest::LocalHttpServer server;
    auto route = [&](const std::string& path, uint64_t size, bool announce) {
        qntest::LocalHttpServer::Route r;
        r.generatedSize = size;
        r.announceLength = announce;
        server.route(path, r);
    };
    // The limit is inclusive: 65536 bytes pass and 65537 fail. The "-open" routes announce no
    // length, so there the excess shows only while the bytes come in.
    route("/exact", kLimit, true);
    route("/exact-open", kLimit, false);
    route("/over", kLimit + 1, true);
    route("/over-open", kLimit + 1, false);
    // Announces 2^40 bytes, which must be refused and never reserved.
    route("/declared-huge", uint64_t{1} << 40, true);
    qntest::LocalHttpServer::Route endless;
    endless.endless = true;
    server.route("/endless", endless);
    qntest::LocalHttpServer::Route bigHeader{200, "small"};
    // The filler value alone is 20480 bytes, over the header limit of 16384, while the body of
    // five bytes is well within its own.
    bigHeader.extraHeaders = {"X-Filler: " + std::string(20 * 1024, 'h')};
    server.route("/big-header", bigHeader);

    struct Row {
        const char* path;
        bool fits;
        const char* error;
    };
    const Row rows[] = {
        {"/exact", true, ""},
        {"/exact-open", true, ""},
        {"/over", false, "the response body is larger than 65536 bytes"},
        {"/over-open", false, "the response body is larger than 65536 bytes"},
        {"/declared-huge", false, "the response body is larger than 65536 bytes"},
        {"/endless", false, "the response body is larger than 65536 bytes"},
        {"/big-header", false, "the response header is larger than 16384 bytes"},
    };
    // The rows share one client, so a refused answer must also leave it able to serve the next
    // request.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::vector<HttpResponse> got;
        client.send(request(server.url(row.path), got));
        ASSERT_TRUE(frameUntil(got, 1));
        EXPECT_EQ(got[0].succeed, row.fits);
        EXPECT_EQ(got[0].error, row.error);
        EXPECT_EQ(got[0].body.size(), row.fits ? kLimit : 0u);
        // Checks the memory taken, not just the length: a buffer that doubled from 40000 to 80000
        // bytes would break the bound of 65600.
        EXPECT_LE(got[0].body.capacity(), kLimit + 64) << "the body never grows past the limit";
    }
    EXPECT_EQ(client.pendingCount(), 0u);
}

// A server that never answers, or drips, fails once its transfer has been
// below the floor long enough (shortened here), and holds no other request
// meanwhile: requests are in flight side by side.
TEST_F(HttpClientTest, StalledTransfersFailAndHoldNoOtherRequest) {
    auto& client = HttpClient::getInstance();
    HttpClient::Limits limits;
    limits.lowSpeedSeconds = 1;
    client.setLimits(limits);
    qntest::LocalHttpServer server;
    qntest::LocalHttpServer::Route silent;
    silent.neverAnswer = true;
    server.route("/silent", silent);
    qntest::LocalHttpServer::Route drip{200, std::string(100, 'd')};
    // Data does keep coming here, one piece each half second, so a check for complete silence
    // would not end this transfer.
    drip.drip = std::chrono::milliseconds(500);
    server.route("/drip", drip);
    server.route("/fast", {200, "fast"});

    std::vector<HttpResponse> got;
    client.send(request(server.url("/silent"), got));
    client.send(request(server.url("/drip"), got));
    client.send(request(server.url("/fast"), got));
    ASSERT_TRUE(frameUntil(got, 1));
    // Sent last and answered first: a client working through its requests one by one would report
    // /silent before it.
    EXPECT_EQ(got[0].request->getUrl(), server.url("/fast"));
    EXPECT_TRUE(got[0].succeed);
    EXPECT_EQ(got[0].body, "fast");
    ASSERT_TRUE(frameUntil(got, 3));
    // The two slow ones may fail in either order, so both get the same checks. What /drip had
    // received by then is not handed out as a body.
    for (std::size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(got[i].request->getUrl());
        EXPECT_FALSE(got[i].succeed);
        EXPECT_NE(got[i].error.find("too slow"), std::string::npos) << got[i].error;
        EXPECT_TRUE(got[i].body.empty());
    }
}

}  // namespace
