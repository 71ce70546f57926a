#include "net/QNClient.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/QNIOUpdate.h"
#include "support/LocalTcpServer.h"
#include "support/WaitUntil.h"

using qn::net::QNClient;
using qn::net::QNIOUpdate;
using qntest::LocalTcpServer;

namespace {

// Records every event; consumes messages framed as one length byte + body.
// Its handlers hold it, so each test keeps it in a shared_ptr.
class RecordingClient : public QNClient {
public:
    using QNClient::QNClient;

    std::vector<bool> starts;
    std::vector<std::string> offered;  // every onMsg window
    std::vector<std::string> messages;
    std::vector<std::size_t> sent;
    int closes = 0;
    int reads = 0;
    bool consume = true;

protected:
    void onStart(bool ok) override { starts.push_back(ok); }
    void onSend(const boost::system::error_code& e, std::size_t n) override { sent.push_back(n); }
    void onRecv(const boost::system::error_code& e, std::size_t n) override {
        ++reads;
        QNClient::onRecv(e, n);
    }
    unsigned onMsg(const uint8_t* data, unsigned size) override {
        offered.emplace_back(reinterpret_cast<const char*>(data), size);
        if (!consume || size == 0 || size < 1u + data[0]) return 0;
        messages.emplace_back(reinterpret_cast<const char*>(data) + 1, data[0]);
        return 1 + data[0];
    }
    void onClose() override { ++closes; }
};

// Polls the pump until the condition holds or five seconds pass.
template <class Condition>
bool pumpUntil(QNIOUpdate& pump, Condition done) {
    // Sleeps only when there was nothing to run.
    auto poll = [&] {
        if (pump.getIO().poll_one() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    return qntest::waitUntil(done, poll, std::chrono::seconds(5));
}

// Closes the pump and runs the service until it runs out of work, which it
// must do within the deadline.
void drain(QNIOUpdate& pump) {
    pump.close();
    pump.getIO().run_for(std::chrono::seconds(5));
    EXPECT_TRUE(pump.getIO().stopped()) << "the service still had work after the pump was closed";
}

}  // namespace

TEST(ClientTest, ConnectsOnceAndIgnoresRepeatedStarts) {
    LocalTcpServer server;
    QNIOUpdate pump;
    auto held = std::make_shared<RecordingClient>(pump, "127.0.0.1", server.port(), 64);
    RecordingClient& c = *held;
    c.start();
    c.start();  // runs while the first is connecting
    ASSERT_TRUE(pumpUntil(pump, [&] { return !c.starts.empty(); }));
    for (int i = 0; i < 20; ++i) pump.getIO().poll_one();
    EXPECT_EQ(c.starts, std::vector<bool>{true});
    EXPECT_EQ(c.getState(), QNClient::kConnected);
    // The client's connect can complete before the server's accept returns.
    ASSERT_TRUE(server.waitForClient());
    c.start();
    for (int i = 0; i < 20; ++i) pump.getIO().poll_one();
    EXPECT_EQ(c.starts.size(), 1u);
    EXPECT_EQ(c.getState(), QNClient::kConnected);
    EXPECT_EQ(server.acceptedCount(), 1);
    c.close();
    ASSERT_TRUE(pumpUntil(pump, [&] { return c.closes == 1; }));
    drain(pump);
}

TEST(ClientTest, FailedStartsLeaveTheClientStartable) {
    QNIOUpdate pump;
    auto unknownHeld = std::make_shared<RecordingClient>(pump, "no-such-host.invalid", 1, 64);
    RecordingClient& unknown = *unknownHeld;
    unknown.start();
    ASSERT_TRUE(pumpUntil(pump, [&] { return !unknown.starts.empty(); }));
    EXPECT_EQ(unknown.starts, std::vector<bool>{false});
    EXPECT_EQ(unknown.getState(), QNClient::kClosed);

    uint16_t port;
    {
        LocalTcpServer gone;
        port = gone.port();
    }
    auto refusedHeld = std::make_shared<RecordingClient>(pump, "127.0.0.1", port, 64);
    RecordingClient& refused = *refusedHeld;
    refused.start();
    ASSERT_TRUE(pumpUntil(pump, [&] { return !refused.starts.empty(); }));
    EXPECT_EQ(refused.starts, std::vector<bool>{false});
    EXPECT_EQ(refused.closes, 0);
    drain(pump);
}

TEST(ClientTest, APortBeyondSixteenBitsFailsTheStartAndNeverWraps) {
    LocalTcpServer server;
    QNIOUpdate pump;
    auto held = std::make_shared<RecordingClient>(pump, "127.0.0.1", server.port() + 65536u, 64);
    RecordingClient& c = *held;
    c.start();
    ASSERT_TRUE(pumpUntil(pump, [&] { return !c.starts.empty(); }));
    EXPECT_EQ(c.starts, std::vector<bool>{false});
    EXPECT_EQ(c.getState(), QNClient::kClosed);
    EXPECT_FALSE(server.waitForClient(std::chrono::milliseconds(200)));
    EXPECT_EQ(server.acceptedCount(), 0);
    drain(pump);
}

TEST(ClientTest, BytesBeforeStartAreDroppedBytesWhileConnectingAreSent) {
    LocalTcpServer server;
    QNIOUpdate pump;
    auto held = std::make_shared<RecordingClient>(pump, "127.0.0.1", server.port(), 64);
    RecordingClient& c = *held;
    c.send("early", 5);
    c.start();
    pump.getIO().poll_one();  // may be the tick; run until the start has begun
    ASSERT_TRUE(pumpUntil(pump, [&] { return c.getState() != QNClient::kClosed; }));
    c.send("late", 4);
    // Bytes leave only from the client's timer, so the pump must keep turning
    // while the server waits for them.
    ASSERT_TRUE(pumpUntil(pump, [&] { return !c.sent.empty() && server.received().size() >= 4; }));
    EXPECT_EQ(server.received(), "late");
    c.close();
    drain(pump);
}

TEST(ClientTest, LongMessageLeavesInBlocksOfAtMost512Bytes) {
    LocalTcpServer server;
    QNIOUpdate pump;
    auto held = std::make_shared<RecordingClient>(pump, "127.0.0.1", server.port(), 64);
    RecordingClient& c = *held;
    c.start();
    ASSERT_TRUE(pumpUntil(pump, [&] { return !c.starts.empty(); }));
    std::string message(1500, 'm');
    c.send(message.data(), static_cast<unsigned>(message.size()));
    ASSERT_TRUE(pumpUntil(pump, [&] { return c.sent.size() == 3; }));
    EXPECT_EQ(c.sent, (std::vector<std::size_t>{512, 512, 476}));
    ASSERT_TRUE(server.waitForBytes(1500));
    EXPECT_EQ(server.received(), message);
    c.close();
    drain(pump);
}

TEST(ClientTest, BytesQueuedDuringAWriteWaitForTheNextTick) {
    LocalTcpServer server;
    QNIOUpdate pump;
    auto held = std::make_shared<RecordingClient>(pump, "127.0.0.1", server.port(), 64);
    RecordingClient& c = *held;
    c.start();
    ASSERT_TRUE(pumpUntil(pump, [&] { return !c.starts.empty(); }));
    c.send(std::string(100, 'a').data(), 100);
    // Handlers run one at a time: right after the tick that took the block
    // out of the queue, its write has not completed yet.
    ASSERT_TRUE(pumpUntil(pump, [&] { return c.pendingSendBytes() == 0; }));
    const bool inFlight = c.sent.empty();
    c.send(std::string(50, 'b').data(), 50);
    ASSERT_TRUE(pumpUntil(pump, [&] { return c.sent.size() == 2 && server.received().size() >= 150; }));
    EXPECT_EQ(c.sent, (std::vector<std::size_t>{100, 50}));
    EXPECT_EQ(server.received(), std::string(100, 'a') + std::string(50, 'b'));
    EXPECT_TRUE(inFlight);
    c.close();
    drain(pump);
}

TEST(ClientTest, MessagesAreCutOutOfTheStream) {
    LocalTcpServer server;
    QNIOUpdate pump;
    auto held = std::make_shared<RecordingClient>(pump, "127.0.0.1", server.port(), 64);
    RecordingClient& c = *held;
    c.start();
    ASSERT_TRUE(pumpUntil(pump, [&] { return !c.starts.empty(); }));
    ASSERT_TRUE(server.waitForClient());

    // Two messages in one read: two calls in one completion, the second
    // seeing the bytes after the first.
    server.send(std::string("\x02" "ab" "\x03" "cde", 7));
    ASSERT_TRUE(pumpUntil(pump, [&] { return c.messages.size() == 2; }));
    EXPECT_EQ(c.messages, (std::vector<std::string>{"ab", "cde"}));
    EXPECT_EQ(c.offered[1], "\x03" "cde");

    // A message split over two reads waits at the front of the buffer.
    c.offered.clear();
    server.send(std::string("\x04" "fg", 3));
    ASSERT_TRUE(pumpUntil(pump, [&] { return !c.offered.empty(); }));
    server.send("hi");
    ASSERT_TRUE(pumpUntil(pump, [&] { return c.messages.size() == 3; }));
    EXPECT_EQ(c.messages[2], "fghi");
    EXPECT_EQ(c.offered.front(), std::string("\x04" "fg", 3));
    EXPECT_EQ(c.offered.back(), std::string("\x04" "fghi", 5));
    c.close();
    drain(pump);
}

TEST(ClientTest, AFullReceiveBufferEndsTheConnection) {
    LocalTcpServer server;
    QNIOUpdate pump;
    auto held = std::make_shared<RecordingClient>(pump, "127.0.0.1", server.port(), 8);
    RecordingClient& c = *held;
    c.consume = false;
    c.start();
    ASSERT_TRUE(pumpUntil(pump, [&] { return !c.starts.empty(); }));
    ASSERT_TRUE(server.waitForClient());
    server.send("12345678");
    ASSERT_TRUE(pumpUntil(pump, [&] { return c.closes == 1; }));
    EXPECT_EQ(c.getState(), QNClient::kClosed);
    drain(pump);
}

TEST(ClientTest, ServerCloseRaisesOnCloseAndTheClientCanStartAgain) {
    LocalTcpServer server;
    QNIOUpdate pump;
    auto held = std::make_shared<RecordingClient>(pump, "127.0.0.1", server.port(), 64);
    RecordingClient& c = *held;
    c.start();
    ASSERT_TRUE(pumpUntil(pump, [&] { return !c.starts.empty(); }));
    ASSERT_TRUE(server.waitForClient());
    server.closeClient();
    ASSERT_TRUE(pumpUntil(pump, [&] { return c.closes == 1; }));
    EXPECT_EQ(c.getState(), QNClient::kClosed);
    // Started again, the client makes a new connection to the server (a
    // connect on the old socket would report success with no connection).
    c.start();
    ASSERT_TRUE(pumpUntil(pump, [&] { return c.starts.size() == 2; }));
    EXPECT_EQ(c.starts, (std::vector<bool>{true, true}));
    ASSERT_TRUE(server.waitForClient());
    EXPECT_EQ(server.acceptedCount(), 2);
    c.send("again", 5);
    ASSERT_TRUE(pumpUntil(pump, [&] { return server.received() == "again"; }));
    EXPECT_EQ(c.closes, 1);
    c.close();
    drain(pump);
}

TEST(ClientTest, CloseDuringConnectReportsAFailedStart) {
    LocalTcpServer server;
    QNIOUpdate pump;
    auto held = std::make_shared<RecordingClient>(pump, "127.0.0.1", server.port(), 64);
    RecordingClient& c = *held;
    c.start();
    c.close();  // runs right after the start has begun its connect
    ASSERT_TRUE(pumpUntil(pump, [&] { return !c.starts.empty(); }));
    EXPECT_EQ(c.starts, std::vector<bool>{false});
    for (int i = 0; i < 20; ++i) pump.getIO().poll_one();
    EXPECT_EQ(c.closes, 0);
    drain(pump);
}

TEST(ClientTest, AClosedPumpStopsTickAndTimer) {
    QNIOUpdate pump;
    auto held = std::make_shared<RecordingClient>(pump, "127.0.0.1", 1, 64);
    drain(pump);  // returns: nothing re-arms once the pump is closed
    EXPECT_TRUE(pump.isClosed());
}

TEST(ClientTest, AClientLetGoWhileConnectedLivesUntilItsLastHandlerEnds) {
    LocalTcpServer server;
    QNIOUpdate pump;
    auto held = std::make_shared<RecordingClient>(pump, "127.0.0.1", server.port(), 64);
    std::weak_ptr<RecordingClient> watch = held;
    held->start();
    ASSERT_TRUE(pumpUntil(pump, [&] { return !held->starts.empty(); }));
    ASSERT_TRUE(server.waitForClient());
    held->send("bye", 3);
    held.reset();
    // Its pending read and send timer keep it: the queued bytes still leave.
    ASSERT_TRUE(pumpUntil(pump, [&] { return server.received() == "bye"; }));
    EXPECT_FALSE(watch.expired());
    server.closeClient();
    ASSERT_TRUE(pumpUntil(pump, [&] {
        auto c = watch.lock();
        return c && c->closes == 1;
    }));
    drain(pump);
    EXPECT_TRUE(watch.expired()) << "the ended connection and the closed pump let it go";
}
