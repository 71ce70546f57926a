/*
 * Sends requests through the shared HTTP client, mostly to a local server, and collects the
 * responses. Transfers go on outside the frame loop, but callbacks run inside the director's
 * mainLoop, so a test has to keep running frames until its responses come. Results gather in a
 * vector owned by the test.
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
    // The client goes first, so no transfer is left to hand a response to a director that is being
    // reset.
    void TearDown() override {
        HttpClient::destroyInstance();
        Director::getInstance().reset();
    }

    // The callback keeps a reference to the vector, which must therefore outlive delivery, and a
    // copy of the main thread's id to compare with the thread it runs on.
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
        // Each poll runs one frame, without which no callback would be called. It gives up after
        // ten seconds, so a lost response fails a test instead of hanging it.
        return qntest::waitUntil(done, [] { Director::getInstance().mainLoop(1.0f / 60); }, std::chrono::seconds(10),
                                 std::chrono::milliseconds(2));
    }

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
    EXPECT_NE(got[0].headers.find("HTTP/1.1 200"), std::string::npos);

    auto post = request(server.url("/form"), got);
    post->setRequestType(HttpRequest::Type::Post);
    // The explicit length keeps the zero byte and the x after it: 8 bytes, where a plain C string
    // would end after 6. The server must see the same 8.
    post->setRequestData(std::string("a=1&b=\0x", 8));
    post->setHeaders({"X-Probe: yes"});
    client.send(post);
    // Sent without waiting for the post. The checks below rely on responses arriving in the order
    // of sending.
    client.send(request(server.url("/missing"), got));
    ASSERT_TRUE(frameUntil(got, 3));
    EXPECT_EQ(got[1].responseCode, 201);
    EXPECT_TRUE(got[1].succeed);
    EXPECT_EQ(got[2].responseCode, 404);
    EXPECT_FALSE(got[2].succeed) << "a completed transfer with an error status";
    EXPECT_TRUE(got[2].error.empty());
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].body, std::string("a=1&b=\0x", 8));
    // The server files header names in lower case, hence the different spelling from the one sent.
    EXPECT_EQ(seen[1].headers["x-probe"], "yes");
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(HttpClientTest, FailuresAreReportedAndOtherSchemesRefused) {
    std::vector<HttpResponse> got;
    auto& client = HttpClient::getInstance();
    client.setTimeoutForConnect(2);
    // Port 1 on the loopback: nothing listens there.
    client.send(request("http://127.0.0.1:1/", got));
    // A refused scheme is reported through the callback like a failed connection, so the test can
    // wait for two responses.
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
    // No frame has run since the send, so the target is gone before its response could be
    // delivered.
    owner.reset();
    client.send(request(server.url("/x"), got));
    ASSERT_TRUE(frameUntil(got, 1));
    // Waiting for the second response alone would not do: the dropped one could still be on its
    // way. Once nothing is pending, a count of 1 is final.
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
    // Waits until the server has seen the request, so that the client is destroyed with work under
    // way. The idle step is empty on purpose: a frame here might deliver the response.
    ASSERT_TRUE(qntest::waitUntil([&] { return !server.requests().empty(); }, [] {}, std::chrono::seconds(10),
                                  std::chrono::milliseconds(2)));
    // The transfer is aborted, or it completed and its delivery is already
    // queued for the frame loop: either way nothing arrives.
    HttpClient::destroyInstance();
    // Gives a delivery that was already queued several frames in which to show up.
    for (int i = 0; i < 5; ++i) Director::getInstance().mainLoop(1.0f / 60);
    EXPECT_TRUE(got.empty());
}

}  // namespace
