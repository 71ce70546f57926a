#include "net/QNHandleNet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/QNNetService.h"
#include "net/QNScriptClient.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/GbkText.h"
#include "support/LocalTcpServer.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"
#include "support/WaitUntil.h"

using qntest::LocalTcpServer;

namespace {

// The library's GBK text whose readable form is `utf8`, with "%lu" filled in.
std::string text(const char* utf8, unsigned long number = 0) {
    // The placeholder is searched in GBK bytes. That cannot hit the middle of a character, because
    // the second byte of a GBK pair is at least 0x40 and '%' is 0x25. A text without "%lu" comes
    // back unchanged and `number` is ignored.
    std::string s = qntest::libraryText(qn::QNHandleNet(), utf8);
    auto at = s.find("%lu");
    if (at != std::string::npos) s.replace(at, 3, std::to_string(number));
    return s;
}

// The string is built with an explicit length because most values contain zero bytes: 4 becomes 04
// 00 00 00, which a plain C string conversion would cut after the first byte.
std::string u32(uint32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);  // little-endian host
    return std::string(b, 4);
}

// A message as the event scripts below frame them: the body's length at
// offset 0, then the body.
std::string message(const std::string& body) { return u32(static_cast<uint32_t>(body.size())) + body; }

// Listings may end an order line with "@name": the order's index becomes the
// number variable `name`, a jump target for goto and if_goto.
std::string labeled(const std::string& listing) {
    // Only lines that start with "o " count as orders, so variable lines may stand anywhere
    // without shifting a jump target. In kFramingEvents the closing `end` is the 25th order, which
    // yields the extra line "v done n 24".
    std::istringstream in(listing);
    std::string line, vars, body;
    int index = 0;
    while (std::getline(in, line)) {
        // A blank line makes find_first_not_of return npos, and substr(npos) would throw. The min
        // turns that into substr(size), an empty string.
        std::string trimmed = line.substr(std::min(line.size(), line.find_first_not_of(" \t")));
        if (trimmed.rfind("o ", 0) == 0) {
            auto at = trimmed.rfind(" @");
            if (at != std::string::npos) {
                // The name runs from behind the "@" to the end of the line, so nothing may follow
                // a label, not even a space.
                vars += "v " + trimmed.substr(at + 2) + " n " + std::to_string(index) + "\n";
                trimmed.erase(at);
            }
            ++index;
        }
        body += trimmed + "\n";
    }
    // The label variables go in front, so a forward jump such as "if_goto r c done" finds its
    // variable declared before the first order runs.
    return vars + body;
}

// Traces "ev <client> <event> <argument>" for every event. On a message it
// takes one framed message if the window holds all of it: traces
// "msg <body>" and pops it.
const char* kFramingEvents = R"(
    v rec
    v id
    v ev
    v arg
    v r
    v c
    v h
    v m
    v len
    v total
    v body
    v line
    v zero n 0
    v two n 2
    v four n 4
    v pre s "ev "
    v sp s " "
    v mpre s "msg "
    o in rec
    o bufReadUint32 id rec
    o bufReadUint32 ev rec
    o bufReadUint32 arg rec
    o + line pre id
    o + line line sp
    o + line line ev
    o + line line sp
    o + line line arg
    o trace r line
    o != c ev two
    o if_goto r c done
    o < c arg four
    o if_goto r c done
    o clientGetRecvData h id zero four
    o bufReadUint32 len h
    o + total len four
    o > c total arg
    o if_goto r c done
    o clientGetRecvData m id zero total
    o bufReadUint32String body m
    o + line mpre body
    o trace r line
    o clientPopRecvData r id total
    o end r @done
)";

// An event script that traces like the one above and, on a message, runs
// `onData` (orders that may use id, arg, arg1 = arg + 1, zero, one, big =
// 4294967295, ten, three, r, h), then traces "done".
std::string eventsWith(const std::string& onData) {
    // Labels are resolved after `onData` is spliced in, so `out` moves with its length: 14 with no
    // extra orders, 17 with three. A jump to `out` skips the "done" trace, and so does an order
    // that fails, which is how tests tell a completed script from one that stopped early.
    return labeled(R"(
        v rec
        v id
        v ev
        v arg
        v arg1
        v r
        v c
        v h
        v line
        v zero n 0
        v one n 1
        v two n 2
        v three n 3
        v ten n 10
        v big n 4294967295
        v pre s "ev "
        v sp s " "
        v fin s "done"
        o in rec
        o bufReadUint32 id rec
        o bufReadUint32 ev rec
        o bufReadUint32 arg rec
        o + arg1 arg one
        o + line pre id
        o + line line sp
        o + line line ev
        o + line line sp
        o + line line arg
        o trace r line
        o != c ev two
        o if_goto r c out
)" + onData + R"(
        o trace r fin
        o end r @out
)");
}

// Fixture with one server and one script environment. GoogleTest builds a new one for each test,
// so client numbers, traces and errors start afresh, but inside a test they pile up until the test
// clears them.
class NetScriptTest : public testing::Test {
protected:
    // test/ev.qns is in place before a test body runs. Tests that need other reactions to a
    // message write a script under another name and pass that as the url.
    void SetUp() override { env.write("test/ev.qns", labeled(kFramingEvents)); }

    // Runs a listing; "$PORT" stands for the test server's port.
    std::unique_ptr<qn::QNScript> run(std::string listing) {
        // Searching again from the front ends because the inserted port is digits only and cannot
        // form a new "$PORT".
        for (auto at = listing.find("$PORT"); at != std::string::npos; at = listing.find("$PORT"))
            listing.replace(at, 5, std::to_string(server.port()));
        // Apart from AFailingOrderStillTypesItsResult, callers drop the returned script at once.
        // The client it started therefore has to live on without the listing that created it.
        return env.runListing(listing);
    }

    // Creates and starts client `id` on the test server.
    void start(unsigned id, unsigned recvSize = 64, const std::string& host = "127.0.0.1") {
        // Returns as soon as the listing has run. Whether the connection came about is known only
        // later, from event 1, so callers have to wait for that event.
        run("v r\nv id n " + std::to_string(id) + "\nv url s \"test/ev.qns\"\nv host s \"" + host +
            "\"\nv port n $PORT\nv size n " + std::to_string(recvSize) +
            "\no clientCreate r id url host port size\no clientStart r id\n");
    }

    // Waits for both ends. The trace shows that the client's script was told of the connection,
    // and waitForClient that the server holds its side, which a test needs before it sends or
    // closes from there.
    void startConnected(unsigned id, unsigned recvSize = 64) {
        start(id, recvSize);
        ASSERT_TRUE(until([&] { return traced(event(id, 1, 1)); })) << dump();
        ASSERT_TRUE(server.waitForClient());
    }

    // Runs the frame until the condition holds or five seconds pass.
    bool until(const std::function<bool()>& done) {
        // The second callable updates the frame on each round, so waiting is itself what moves
        // network events on to the scripts. The short pause keeps the loop from spinning at full
        // speed.
        return qntest::waitUntil(done, [&] { env.frame.update(0); }, std::chrono::seconds(5),
                                 std::chrono::microseconds(200));
    }
    // Runs n more frames (to show that something does not happen).
    void frames(int n) {
        // An absent event cannot be waited for, so this gives it time to show up: 20 frames take
        // at least 4 ms, 50 frames at least 10 ms.
        for (int i = 0; i < n; ++i) {
            env.frame.update(0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Must produce the same text as the event scripts build with their `+` orders. Client 7 being
    // offered 15 bytes is "ev 7 2 15".
    static std::string event(unsigned id, unsigned ev, unsigned arg) {
        return "ev " + std::to_string(id) + " " + std::to_string(ev) + " " + std::to_string(arg);
    }
    // Compares whole lines over everything traced since the last clear. A line left by an earlier
    // step satisfies it at once, so a repeated event needs a clear first or a call to `count`.
    bool traced(const std::string& line) const {
        const auto& t = env.frame.traces;
        return std::find(t.begin(), t.end(), line) != t.end();
    }
    std::size_t count(const std::string& line) const {
        const auto& t = env.frame.traces;
        return static_cast<std::size_t>(std::count(t.begin(), t.end(), line));
    }
    // The traces from the first "ev <id> 2 ..." on.
    std::vector<std::string> tracesFrom(const std::string& first) const {
        // If the line was never traced, find returns the end and the result is empty, so a
        // comparison fails with a readable difference.
        const auto& t = env.frame.traces;
        return {std::find(t.begin(), t.end(), first), t.end()};
    }
    // Looks for "api clientStart() " plus the text anywhere inside an error, so whatever else the
    // frame puts around it does not matter. The order name is part of the match: the same text
    // from another order does not count.
    bool reported(const std::string& order, const std::string& text) const {
        const std::string needle = "api " + order + "() " + text;
        for (const auto& e : env.frame.errors)
            if (e.find(needle) != std::string::npos) return true;
        return false;
    }
    // Streamed behind assertions, where GoogleTest evaluates it only on failure, so it costs
    // nothing in a passing run and shows the lists as they stood at that moment.
    std::string dump() const {
        std::string out = "traces:";
        for (const auto& t : env.frame.traces) out += "\n  " + t;
        out += "\nerrors:";
        for (const auto& e : env.frame.errors) out += "\n  " + e;
        return out;
    }

    // The server outlives the frame, whose shutdown closes the clients.
    LocalTcpServer server;
    qntest::ScriptEnv env;
};

}  // namespace

TEST_F(NetScriptTest, EventScriptSeesStartAndDecodesMessages) {
    startConnected(7);
    EXPECT_EQ(qn::net::QNNetService::of(env.frame).getScriptClient(7)->getState(), qn::net::QNClient::kConnected);

    // Two messages in one read: two callbacks in a row, the second offered
    // only the bytes after the first.
    server.send(message("hi") + message("there"));
    // Waiting for the last of the four expected lines means that the other three are already there
    // when the list is compared.
    ASSERT_TRUE(until([&] { return traced("msg there"); })) << dump();
    // The two messages take 4 + 2 and 4 + 5 bytes, 15 together. The script pops the first 6, and
    // the remaining 9 are offered again although the server sent nothing more.
    EXPECT_EQ(tracesFrom(event(7, 2, 15)),
              (std::vector<std::string>{event(7, 2, 15), "msg hi", event(7, 2, 9), "msg there"}));

    // A message split over reads: the partial bytes are kept, and the next
    // read offers the whole message from its start.
    server.send(message("split").substr(0, 6));
    // Six bytes are the length and "sp". The script computes a total of 5 + 4 = 9, finds only 6 on
    // offer and ends without a pop. Waiting for this event before sending the rest forces two
    // separate reads.
    ASSERT_TRUE(until([&] { return traced(event(7, 2, 6)); })) << dump();
    server.send(message("split").substr(6));
    ASSERT_TRUE(until([&] { return traced("msg split"); })) << dump();
    EXPECT_EQ(tracesFrom(event(7, 2, 6)), (std::vector<std::string>{event(7, 2, 6), event(7, 2, 9), "msg split"}));
    EXPECT_TRUE(env.frame.errors.empty()) << dump();
}

TEST_F(NetScriptTest, SendQueuesWholeBuffersInParameterOrder) {
    startConnected(3);
    // Each buffer goes whole, whatever its position; 1,500 bytes leave in
    // several blocks and arrive intact.
    const std::string big(1495, 'x');
    // Buffer b is rewound to position 0 while a and c stay at their ends. Sending must ignore the
    // position, or b or the other two would arrive cut short.
    run("v r\nv a\nv b\nv c\nv id n 3\nv zero n 0\nv one s \"one\"\nv two s \"two\"\nv big s \"" + big + R"("
        o bufCreate a
        o bufCreate b
        o bufCreate c
        o pack r a one
        o pack r b two
        o bufSetPos r b zero
        o pack r c big
        o clientSend r id a b
        o clientSend r id c
    )");
    EXPECT_TRUE(env.frame.errors.empty()) << dump();
    // A packed string is its length plus one, the bytes, and a zero. "one" and "two" take 8 bytes
    // each, which makes 16, and the long one takes 4 + 1495 + 1 = 1500.
    const std::string expected = u32(4) + std::string("one\0", 4) + u32(4) + std::string("two\0", 4) + u32(1496) +
                                 big + std::string(1, '\0');
    ASSERT_EQ(expected.size(), 16u + 1500u);
    // TCP may deliver the bytes in pieces, so the wait is for the size. The comparison after it
    // catches wrong content as well as surplus bytes.
    ASSERT_TRUE(until([&] { return server.received().size() >= expected.size(); }));
    EXPECT_EQ(server.received(), expected);
}

TEST_F(NetScriptTest, PopsDecideWhatIsKept) {
    // The event script pops when at least ten bytes are offered; after 15
    // bytes and then 5 more, the message events' arguments show what was kept.
    struct Case {
        const char* name;
        std::string pops;
        // Arguments of the message events in order. The last but one ends the wait after the first
        // send, the last one the wait after the second.
        std::vector<unsigned> offered;
    };
    // With a pop of 10, 15 bytes leave 5, which are offered again at once. They are too few for
    // another pop, so the next 5 make 10. Without a pop, or with a pop of 0, there is no second
    // callback and the 15 grow to 20. If two pops in one callback added up, 3 and 10 would leave 2
    // instead of 5.
    const Case cases[] = {
        {"no pop", "", {15, 20}},
        {"pop 0", "o clientPopRecvData r id zero\n", {15, 20}},
        {"pop 10", "o clientPopRecvData r id ten\n", {15, 5, 10}},
        // A later pop in the same callback replaces the earlier amount.
        {"pop 3 then 10", "o clientPopRecvData r id three\no clientPopRecvData r id ten\n", {15, 5, 10}},
    };
    unsigned id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A closed client keeps its number, so each case needs a new one, along with a server of
        // its own that has received no other connection.
        ++id;
        LocalTcpServer own;
        env.frame.traces.clear();
        env.write("test/pop.qns", eventsWith("o < c arg ten\no if_goto r c out\n" + c.pops));
        run("v r\nv id n " + std::to_string(id) + "\nv url s \"test/pop.qns\"\nv host s \"127.0.0.1\"\nv port n " +
            std::to_string(own.port()) + "\nv size n 64\no clientCreate r id url host port size\no clientStart r id\n");
        ASSERT_TRUE(until([&] { return traced(event(id, 1, 1)); })) << dump();
        ASSERT_TRUE(own.waitForClient());
        own.send(std::string(15, 'a'));
        ASSERT_TRUE(until([&] { return traced(event(id, 2, c.offered[c.offered.size() - 2])); })) << dump();
        own.send(std::string(5, 'b'));
        ASSERT_TRUE(until([&] { return traced(event(id, 2, c.offered.back())); })) << dump();
        // Gives a surplus callback time to appear, since the exact list of events is compared
        // next.
        frames(20);
        std::vector<std::string> expected, seen;
        for (unsigned n : c.offered) expected.push_back(event(id, 2, n));
        // The prefix is the first six characters, "ev 1 2" for client 1. That length fits because
        // the client numbers here run from 1 to 4, one digit each.
        for (const auto& t : env.frame.traces)
            if (t.rfind(event(id, 2, 0).substr(0, 6), 0) == 0) seen.push_back(t);
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(env.frame.errors.empty()) << dump();
        run("v r\nv id n " + std::to_string(id) + "\no clientClose r id\n");
        // The server of this case goes away at the end of the loop body, so the close has to be
        // finished before that.
        ASSERT_TRUE(until([&] { return traced(event(id, 0, 0)); })) << dump();
    }
}

TEST_F(NetScriptTest, WindowBoundsAreChecked) {
    struct Case {
        const char* name;
        std::string orders;  // run on a 5-byte window
        const char* order;   // the order that fails, or null
        const char* error;
    };
    // The window has 5 bytes, so arg is 5 and arg1 is 6. An offset equal to the window is allowed
    // with size 0, an offset of 6 is not. With offset 1 and size 4294967295 a 32-bit sum wraps to
    // 0 and would look small enough, so the bounds must hold without relying on that sum.
    const Case cases[] = {
        {"get whole window", "o clientGetRecvData h id zero arg\n", nullptr, nullptr},
        {"get nothing at the end", "o clientGetRecvData h id arg zero\n", nullptr, nullptr},
        {"get one byte too many", "o clientGetRecvData h id zero arg1\n", "clientGetRecvData", "没有足够的数据可供获取"},
        {"offset past the window, size 0", "o clientGetRecvData h id arg1 zero\n", "clientGetRecvData",
         "没有足够的数据可供获取"},
        {"sum would wrap", "o clientGetRecvData h id one big\n", "clientGetRecvData", "没有足够的数据可供获取"},
        {"huge offset", "o clientGetRecvData h id big big\n", "clientGetRecvData", "没有足够的数据可供获取"},
        {"pop whole window", "o clientPopRecvData r id arg\n", nullptr, nullptr},
        {"pop one byte too many", "o clientPopRecvData r id arg1\n", "clientPopRecvData", "没有足够的数据可供清出"},
    };
    unsigned id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        LocalTcpServer own;
        env.frame.errors.clear();
        env.frame.traces.clear();
        env.write("test/win.qns", eventsWith(c.orders));
        run("v r\nv id n " + std::to_string(id) + "\nv url s \"test/win.qns\"\nv host s \"127.0.0.1\"\nv port n " +
            std::to_string(own.port()) + "\nv size n 64\no clientCreate r id url host port size\no clientStart r id\n");
        ASSERT_TRUE(until([&] { return traced(event(id, 1, 1)); })) << dump();
        ASSERT_TRUE(own.waitForClient());
        own.send("12345");
        // A case without an order name is expected to succeed, which shows as "done" and an empty
        // error list.
        if (c.order) {
            ASSERT_TRUE(until([&] { return reported(c.order, text(c.error)); })) << dump();
            // A failing order stops its event script, so the trace behind it is never reached.
            EXPECT_FALSE(traced("done"));
        } else {
            ASSERT_TRUE(until([&] { return traced("done"); })) << dump();
            EXPECT_TRUE(env.frame.errors.empty()) << dump();
        }
        // The failed order ended only the script, not the connection: the client can still be
        // closed and still reports event 0.
        run("v r\nv id n " + std::to_string(id) + "\no clientClose r id\n");
        ASSERT_TRUE(until([&] { return traced(event(id, 0, 0)); })) << dump();
    }
}

TEST_F(NetScriptTest, GotBytesAreACopyOfTheWindow) {
    // Takes 3 bytes from offset 1 and reads them one at a time. Each read moves the position of
    // `b`, so the trace lists the bytes in the order they were stored.
    env.write("test/copy.qns", eventsWith(R"(
        v b
        v t
        v x
        v w
        v wpre s "got "
        o clientGetRecvData b id one three
        o bufReadUint8 x b
        o + w wpre x
        o bufReadUint8 x b
        o + w w sp
        o + w w x
        o bufReadUint8 x b
        o + w w sp
        o + w w x
        o trace r w
        o bufGetPos x b
    )"));
    run("v r\nv id n 4\nv url s \"test/copy.qns\"\nv host s \"127.0.0.1\"\nv port n $PORT\nv size n 64\n"
        "o clientCreate r id url host port size\no clientStart r id\n");
    ASSERT_TRUE(until([&] { return traced(event(4, 1, 1)); })) << dump();
    ASSERT_TRUE(server.waitForClient());
    // None of the five bytes is zero, because a zero would end the literal early. Offset 1 and
    // size 3 select 2, 3 and 4.
    server.send("\x01\x02\x03\x04\x05");
    ASSERT_TRUE(until([&] { return traced("done"); })) << dump();
    EXPECT_TRUE(traced("got 2 3 4")) << dump();
    EXPECT_TRUE(env.frame.errors.empty()) << dump();
}

TEST_F(NetScriptTest, ConnectionEventsReachTheScript) {
    // The server ends the connection: event 0; the same number starts again.
    startConnected(5);
    server.closeClient();
    ASSERT_TRUE(until([&] { return traced(event(5, 0, 0)); })) << dump();
    // A start without a new create uses the url, host and port the client was given the first
    // time.
    run("v r\nv id n 5\no clientStart r id\n");
    // The first start's line is still in the list, so the second connection is recognised by the
    // count reaching two.
    ASSERT_TRUE(until([&] { return count(event(5, 1, 1)) == 2; })) << dump();

    // The script closes a connected client: event 0.
    env.frame.traces.clear();
    run("v r\nv id n 5\no clientClose r id\n");
    ASSERT_TRUE(until([&] { return traced(event(5, 0, 0)); })) << dump();
    EXPECT_EQ(env.frame.traces, std::vector<std::string>{event(5, 0, 0)});
    // A closed client keeps its number.
    run("v r\nv id n 5\nv url s \"test/ev.qns\"\nv host s \"127.0.0.1\"\nv port n $PORT\nv size n 64\n"
        "o clientCreate r id url host port size\n");
    EXPECT_TRUE(reported("clientCreate", text("clientID %lu 重定义", 5))) << dump();
    env.frame.errors.clear();

    // A close while connecting gives a failed start and no close event.
    env.frame.traces.clear();
    // Create, start and close run in one listing with no frame update by the test in between, so
    // the script has not yet been told how the start went when the close arrives.
    run("v r\nv id n 6\nv url s \"test/ev.qns\"\nv host s \"127.0.0.1\"\nv port n $PORT\nv size n 64\n"
        "o clientCreate r id url host port size\no clientStart r id\no clientClose r id\n");
    ASSERT_TRUE(until([&] { return traced(event(6, 1, 0)); })) << dump();
    frames(50);
    EXPECT_EQ(env.frame.traces, std::vector<std::string>{event(6, 1, 0)});
    EXPECT_TRUE(env.frame.errors.empty()) << dump();
}

TEST_F(NetScriptTest, FailedStartsReportArgumentZero) {
    // Takes a port that a server has just given up, so that the connection attempt finds nobody
    // listening.
    uint16_t refused;
    {
        LocalTcpServer gone;
        refused = gone.port();
    }
    // The top-level name "invalid" is reserved and never resolves, so this start fails at the name
    // lookup, while client 2 fails at the connection.
    start(1, 64, "no-such-host.invalid");
    run("v r\nv id n 2\nv url s \"test/ev.qns\"\nv host s \"127.0.0.1\"\nv port n " + std::to_string(refused) +
        "\nv size n 64\no clientCreate r id url host port size\no clientStart r id\n");
    ASSERT_TRUE(until([&] { return traced(event(1, 1, 0)) && traced(event(2, 1, 0)); })) << dump();
    // Both failures have been seen once. The extra frames would reveal a second report, which the
    // counts below rule out.
    frames(20);
    EXPECT_EQ(count(event(1, 1, 0)), 1u);
    EXPECT_EQ(count(event(2, 1, 0)), 1u);
    EXPECT_EQ(qn::net::QNNetService::of(env.frame).getScriptClient(1)->getState(), qn::net::QNClient::kClosed);
}

TEST_F(NetScriptTest, AFullReceiveBufferEndsTheConnection) {
    env.write("test/keep.qns", eventsWith(""));
    // The receive size is 8 and the script never pops. The 8 bytes are offered once, stay in place
    // and leave no room for more, so the connection ends with event 0.
    run("v r\nv id n 8\nv url s \"test/keep.qns\"\nv host s \"127.0.0.1\"\nv port n $PORT\nv size n 8\n"
        "o clientCreate r id url host port size\no clientStart r id\n");
    ASSERT_TRUE(until([&] { return traced(event(8, 1, 1)); })) << dump();
    ASSERT_TRUE(server.waitForClient());
    server.send("12345678");
    ASSERT_TRUE(until([&] { return traced(event(8, 0, 0)); })) << dump();
    EXPECT_TRUE(traced(event(8, 2, 8))) << dump();
}

TEST_F(NetScriptTest, OrderErrors) {
    startConnected(7);
    struct Case {
        const char* name;
        std::string orders;
        const char* order;
        std::string error;
    };
    // The limit is ten buffers per send, and it counts parameters: naming the same buffer eleven
    // times is already too many.
    std::string elevenBufs = "o clientSend r id";
    for (int i = 0; i < 11; ++i) elevenBufs += " a";
    // `self` holds a live handle, but of an XML object, so it has to be refused by its kind. It
    // stands between two valid buffers to show that a refused send queues nothing at all, not even
    // the buffer before it.
    const Case cases[] = {
        {"number taken", "o clientCreate r id url host port size\n", "clientCreate", text("clientID %lu 重定义", 7)},
        {"start unknown", "o clientStart r other\n", "clientStart", text("clientID %lu 不存在", 99)},
        {"send unknown", "o clientSend r other a\n", "clientSend", text("clientID %lu 不存在", 99)},
        {"get unknown", "o clientGetRecvData r other zero zero\n", "clientGetRecvData", text("clientID %lu 不存在", 99)},
        {"pop unknown", "o clientPopRecvData r other zero\n", "clientPopRecvData", text("clientID %lu 不存在", 99)},
        {"close unknown", "o clientClose r other\n", "clientClose", text("clientID %lu 不存在", 99)},
        {"eleven buffers", elevenBufs + "\n", "clientSend", text("最多连续发送10个数据buf")},
        {"a handle that is no buffer", "o clientSend r id a self a\n", "clientSend", text("无效buf")},
        {"too few parameters", "o clientSend r id\n", "clientSend", qntest::tooFew("clientSend")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.frame.errors.clear();
        run(R"(
            v r
            v a
            v self
            v id n 7
            v other n 99
            v zero n 0
            v url s "test/other.qns"
            v host s "127.0.0.1"
            v port n 1
            v size n 64
            v x s "x"
            v doc s "<a/>"
            o bufCreate a
            o pack r a x
            o xmlCreate self doc
        )" + c.orders);
        EXPECT_TRUE(reported(c.order, c.error)) << dump();
    }
    // Nothing of the failed sends was queued, and the existing client 7 is
    // the one that was first created.
    run("v r\nv a\nv id n 7\nv ok s \"ok\"\no bufCreate a\no pack r a ok\no clientSend r id a\n");
    // "ok" is packed as the count 3, two letters and a zero, 7 bytes. Anything queued by the
    // failed sends would stand in front of it.
    const std::string ok = u32(3) + std::string("ok\0", 3);
    ASSERT_TRUE(until([&] { return server.received().size() >= ok.size(); })) << dump();
    frames(20);
    EXPECT_EQ(server.received(), ok);
}

TEST_F(NetScriptTest, AFailingOrderStillTypesItsResult) {
    struct Case {
        const char* order;
        uint32_t type;
    };
    // The type is the one the order's result has on success: a buffer handle for
    // clientGetRecvData, a number for the other four.
    const Case cases[] = {
        {"o clientStart r other\n", qn::QNVar::kNumber},
        {"o clientSend r other a\n", qn::QNVar::kNumber},
        {"o clientGetRecvData r other zero zero\n", qn::QNVar::kHandle},
        {"o clientPopRecvData r other zero\n", qn::QNVar::kNumber},
        {"o clientClose r other\n", qn::QNVar::kNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        env.frame.errors.clear();
        // The script is kept here because the variable `r` is read from it after the run.
        auto s = run(std::string("v r\nv a\nv other n 99\nv zero n 0\no bufCreate a\n") + c.order);
        EXPECT_FALSE(env.frame.errors.empty());
        EXPECT_EQ(s->getVar("r")->getType(), c.type);
    }
}

namespace {
// The frame's shutdown is for its owner; tests reach it the way a subclass does.
struct FrameAccess : qntest::TestFrame {
    // Protected access is granted only when the member is named through the derived class. The
    // resulting pointer still belongs to the class that declares shutdown, so it can be applied to
    // a frame that is not a FrameAccess.
    static void shutDown(qn::QNGameFrame& frame) { (frame.*(&FrameAccess::shutdown))(); }
};
}  // namespace

TEST_F(NetScriptTest, ShutdownClosesClientsWithoutEventScripts) {
    startConnected(9);
    env.frame.traces.clear();
    FrameAccess::shutDown(env.frame);
    EXPECT_TRUE(env.frame.traces.empty()) << dump();
    EXPECT_TRUE(env.frame.errors.empty()) << dump();
    // Shutdown removes the client altogether, whereas clientClose leaves it in place with its
    // number taken.
    EXPECT_EQ(qn::net::QNNetService::of(env.frame).getScriptClient(9), nullptr);
}

TEST_F(NetScriptTest, ShutdownEndsEvenWhenAnEventScriptStartsAgain) {
    // An event script that starts its client again whenever a start fails. A
    // shutdown that closes it while it connects raises that failure; the new
    // start must not open a connection the shutdown would then wait on.
    env.write("test/retry.qns", R"(
        v rec
        v id
        v ev
        v arg
        v r
        v line
        v pre s "ev "
        v sp s " "
        o in rec
        o bufReadUint32 id rec
        o bufReadUint32 ev rec
        o bufReadUint32 arg rec
        o + line pre id
        o + line line sp
        o + line line ev
        o + line line sp
        o + line line arg
        o trace r line
        o clientStart r id
    )");
    LocalTcpServer own;
    run("v r\nv id n 12\nv url s \"test/retry.qns\"\nv host s \"127.0.0.1\"\nv port n " + std::to_string(own.port()) +
        "\nv size n 64\no clientCreate r id url host port size\no clientStart r id\n");
    // Shutdown runs on a second thread so that the test can give up after five seconds. The
    // future's destructor waits for that thread, so a stuck shutdown has to be released before the
    // test can return.
    auto done = std::async(std::launch::async, [&] { FrameAccess::shutDown(env.frame); });
    const bool ended = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ended) {
        // Let the stuck read end so that the test itself can finish.
        own.closeClient();
        // The thread must be finished before the traces and errors are read below, because
        // shutdown writes to them.
        done.wait();
    }
    EXPECT_TRUE(ended) << "the shutdown waited on a connection started during it";
    // Shows that the script really received the failed start and so reached its clientStart.
    // Without this line the test could pass with no new start attempted.
    EXPECT_TRUE(traced(event(12, 1, 0))) << dump();
    EXPECT_TRUE(env.frame.errors.empty()) << dump();
}
