/*
 * Holds a process's message queue, its hold count and its links to other processes. Senders append
 * records at the end of msgQueue, while the buffer's position marks the next unread record, where
 * takeRecord starts. msgLock covers the queue and the recordQueued flag that recv tests before
 * locking; refLock covers only the count. The last release has the binder forget this process and
 * then deletes it, and the destructor asks the frame to destroy the processes still bound to it.
 */
#include "frame/QNProcess.h"

#include "frame/QNFrameTexts.h"
#include "frame/QNGameFrame.h"
#include "frame/QNUseMutex.h"
#include "runtime/QNFormat.h"

namespace qn {

namespace {

// A record's head: the sender's identity, then the payload length, both
// little-endian 32-bit, read and written in one piece.
constexpr uint32_t kRecordHead = 8;

void putUint32(uint8_t* at, uint32_t v) {
    // The lowest byte goes first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getUint32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

QNProcess::QNProcess(QNGameFrame* frame, const std::string& url) : gameFrame(frame), script(frame, this, nullptr) {
    script.setUrl(url);
    if (!script.loadMidCode()) gameFrame->onRunError(formatArea(1024, texts::kProcessLoadFailed.gbk, url.c_str()));
}

QNProcess::~QNProcess() {
    for (uint32_t id : boundProcesses) gameFrame->destroyProcess(gameFrame->findProcess(id));
}

void QNProcess::retain(uint32_t n) {
    QNUseMutex guard(&refLock);
    refCount += n ? n : 1;
}

void QNProcess::release() {
    {
        // The inner scope ends this guard before the delete below: refLock is a member, so a later
        // unlock would touch freed memory.
        QNUseMutex guard(&refLock);
        if (--refCount > 0) return;
    }
    if (QNProcess* binder = gameFrame->findProcess(boundTo)) binder->rebind(this);
    delete this;
}

void QNProcess::bind(QNProcess* p) {
    if (!p || !gameFrame->checkProcess(p)) return;
    p->boundTo = getId();
    boundProcesses.insert(p->getId());
}

void QNProcess::rebind(QNProcess* p) { boundProcesses.erase(p->getId()); }

void QNProcess::send(uint32_t sender, const container::QNBuf& payload) {
    const container::QNBuf* one = &payload;
    send(sender, &one, 1);
}

void QNProcess::send(uint32_t sender, const container::QNBuf* const* payloads, std::size_t count) {
    QNUseMutex guard(&msgLock);
    // Writing moves the position that reading also uses, so the reader's place is kept here and
    // put back after the payloads.
    uint32_t readerPos = msgQueue.getPos();
    uint32_t length = 0;
    for (std::size_t i = 0; i < count; ++i) length += payloads[i]->size();
    uint8_t head[kRecordHead];
    putUint32(head, sender);
    putUint32(head + 4, length);
    msgQueue.setEnd();
    msgQueue.write(head, kRecordHead);
    for (std::size_t i = 0; i < count; ++i)
        if (payloads[i]->size() > 0) msgQueue.append(*payloads[i]);
    msgQueue.setPos(readerPos);
    noteQueue();
}

void QNProcess::noteQueue() {
    // Called with msgLock held after each change to the queue, so that the flag matches it before
    // the next sender or reader gets in.
    recordQueued.store(msgQueue.size() - msgQueue.getPos() >= kRecordHead, std::memory_order_release);
}

bool QNProcess::takeRecord(container::QNBuf& out, uint32_t& sender) {
    QNUseMutex guard(&msgLock);
    // Records are written whole, so a queue with bytes left holds a head.
    uint8_t head[kRecordHead];
    if (!msgQueue.read(head, kRecordHead)) return false;
    sender = getUint32(head);
    const uint32_t length = getUint32(head + 4);
    uint32_t payloadAt = msgQueue.getPos();
    out.clear();
    if (length > 0) out.append(msgQueue, payloadAt, length);  // 0 would mean "to the end"
    uint32_t next = payloadAt + length;
    if (next >= msgQueue.size())
        msgQueue.setEnd();
    else
        msgQueue.setPos(next);
    // Drops the blocks already read to their end: a position two and a half blocks in gives n = 2,
    // and the partly read block stays.
    for (uint32_t n = msgQueue.getPos() / container::QNBuf::kBlockSize; n > 0; --n) msgQueue.popBlock();
    noteQueue();
    return true;
}

uint32_t QNProcess::queuedBytes() {
    QNUseMutex guard(&msgLock);
    return msgQueue.size() - msgQueue.getPos();
}

uint32_t QNProcess::queuedBlocks() {
    QNUseMutex guard(&msgLock);
    return msgQueue.getBlockCount();
}

}  // namespace qn
