/*
 * Tests a process's message queue and its bindings through direct C++ calls, without script orders
 * for sending or binding. The processes run a script that only waits, so nothing but the test
 * takes messages from their queues. What send puts in, recv must give back in the same order, with
 * its length and sender, while the queue lets go of the blocks already read. Frames are run only
 * in the binding test, to let kills take effect before the checks.
 */
#include "frame/QNProcess.h"

#include <vector>

#include <gtest/gtest.h>

#include "support/ScriptEnv.h"

using qn::QNProcess;
using qn::container::QNBuf;

namespace {

// n bytes counting up from `first`.
void fill(QNBuf& buf, uint32_t n, uint8_t first) {
    // The cast wraps at 256, so byte 599 of a run that starts at 0 is 599 % 256 = 87.
    for (uint32_t i = 0; i < n; ++i) buf.writeUint8(static_cast<uint8_t>(first + i));
}

class QNProcessTest : public testing::Test {
protected:
    QNProcess* idle() {
        env.write("idle.qns", "v r\nv back n 0\no wait r\no goto r back");
        return env.frame.createProcess("idle.qns", nullptr);
    }
    qntest::ScriptEnv env;
};

}  // namespace

TEST_F(QNProcessTest, RecvOnAnEmptyQueueLeavesTheOutputAlone) {
    QNProcess* p = idle();
    QNBuf out;
    fill(out, 3, 1);
    uint32_t sender = 77;
    EXPECT_FALSE(p->recv(out, sender));
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(sender, 77u);
}

TEST_F(QNProcessTest, MessagesKeepTheirOrderLengthAndSender) {
    QNProcess* p = idle();
    QNBuf one, none, big;
    fill(one, 1, 9);
    fill(big, 600, 0);
    big.setPos(300);  // the whole buffer travels, whatever its position
    p->send(5, one);
    p->send(0, none);
    p->send(6, big);
    const QNBuf* parts[] = {&one, &big};
    p->send(7, parts, 2);

    struct Expected {
        uint32_t sender, size;
        uint8_t first, last;
    };
    const Expected expected[] = {{5, 1, 9, 9}, {0, 0, 0, 0}, {6, 600, 0, 599 % 256}, {7, 601, 9, 599 % 256}};
    QNBuf out;
    // Old content in the output buffer shows that recv replaces it: the first message must give
    // size 1, not 5.
    fill(out, 4, 0);
    for (const Expected& e : expected) {
        uint32_t sender = 99;
        ASSERT_TRUE(p->recv(out, sender));
        EXPECT_EQ(sender, e.sender);
        ASSERT_EQ(out.size(), e.size);
        // An empty message has no first or last byte, and e.size - 1 would wrap around to a huge
        // position.
        if (e.size == 0) continue;
        uint8_t first = 0, last = 0;
        out.setPos(0);
        out.readUint8(first);
        out.setPos(e.size - 1);
        out.readUint8(last);
        EXPECT_EQ(first, e.first);
        EXPECT_EQ(last, e.last);
    }
    uint32_t sender = 0;
    EXPECT_FALSE(p->recv(out, sender));
    EXPECT_EQ(p->queuedBytes(), 0u);
}

TEST_F(QNProcessTest, TheQueueDropsTheBlocksItHasRead) {
    QNProcess* p = idle();
    QNBuf one, out;
    fill(one, 1, 1);
    uint32_t sender = 0;
    for (int i = 0; i < 2000; ++i) p->send(1, one);
    // 2000 records of 9 bytes are 18,000 bytes, enough to fill many blocks, so the drop to at most
    // one after reading is plain to see.
    EXPECT_GT(p->queuedBlocks(), 30u);  // 9 bytes a record
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(p->recv(out, sender));
    EXPECT_LE(p->queuedBlocks(), 1u);
    // Interleaved, the queue never grows past a block or two.
    for (int i = 0; i < 2000; ++i) {
        p->send(1, one);
        ASSERT_TRUE(p->recv(out, sender));
        ASSERT_LE(p->queuedBlocks(), 2u);
    }
}

// A second bind moves getBoundTo to the newer binder, b, but leaves c in the set of a. Either
// binder can therefore take c with it, and the loop tries both: round 0 kills b, round 1 kills a.
TEST_F(QNProcessTest, AProcessBoundTwiceDiesWithEitherBinder) {
    for (int killFirst = 0; killFirst < 2; ++killFirst) {
        SCOPED_TRACE(killFirst ? "first binder killed" : "second binder killed");
        QNProcess* a = idle();
        QNProcess* b = idle();
        QNProcess* c = idle();
        a->bind(c);
        b->bind(c);
        EXPECT_EQ(c->getBoundTo(), b->getId());
        EXPECT_EQ(a->getBoundProcesses().count(c->getId()), 1u);
        QNProcess* killed = killFirst ? a : b;
        QNProcess* survivor = killFirst ? b : a;
        env.frame.destroyProcess(killed);
        env.frame.frames(1);
        EXPECT_FALSE(env.frame.checkProcess(c));
        ASSERT_TRUE(env.frame.checkProcess(survivor));
        // Its release took it out of the binder it was last bound to.
        if (survivor == b) {
            EXPECT_TRUE(b->getBoundProcesses().empty());
        }
        env.frame.destroyProcess(survivor);
        env.frame.frames(1);
        EXPECT_TRUE(env.frame.getProcesses().empty());
    }
}
