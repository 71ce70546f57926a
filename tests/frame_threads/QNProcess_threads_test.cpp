// A process's message queue fed from another thread while the game thread
// polls it, as the queue's lock allows: the reader's lock-free look at the
// queued-record flag must never miss a message or see one half written.
#include "frame/QNProcess.h"

#include <thread>

#include <gtest/gtest.h>

#include "support/ScriptEnv.h"

using qn::QNProcess;
using qn::container::QNBuf;

TEST(QNProcessThreadsTest, MessagesSentFromAnotherThreadArriveWholeAndInOrder) {
    qntest::ScriptEnv env;
    env.write("idle.qns", "v r\nv back n 0\no wait r\no goto r back");
    QNProcess* p = env.frame.createProcess("idle.qns", nullptr);
    // Sizes cross block boundaries of the queue and of the messages.
    constexpr uint32_t kMessages = 3000;
    auto sizeOf = [](uint32_t i) { return 4 + (i * 37) % 700; };

    std::thread sender([&] {
        for (uint32_t i = 0; i < kMessages; ++i) {
            QNBuf msg;
            msg.writeUint32(i);
            for (uint32_t k = 4; k < sizeOf(i); ++k) msg.writeUint8(static_cast<uint8_t>(i + k));
            p->send(i + 1, msg);
        }
    });
    QNBuf out;
    uint32_t next = 0;
    while (next < kMessages) {
        uint32_t from = 0;
        if (!p->recv(out, from)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(from, next + 1);
        ASSERT_EQ(out.size(), sizeOf(next));
        out.setPos(0);
        uint32_t index = 0;
        ASSERT_TRUE(out.readUint32(index));
        ASSERT_EQ(index, next);
        uint8_t lastByte = 0;
        out.setPos(out.size() - 1);
        ASSERT_TRUE(out.readUint8(lastByte));
        if (out.size() > 4) {
            ASSERT_EQ(lastByte, static_cast<uint8_t>(next + out.size() - 1));
        }
        ++next;
    }
    sender.join();
    uint32_t from = 0;
    EXPECT_FALSE(p->recv(out, from));
    EXPECT_EQ(p->queuedBytes(), 0u);
}
