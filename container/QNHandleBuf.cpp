#include "container/QNHandleBuf.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "container/QNContainerTexts.h"
#include "runtime/QNPoison.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNSaturate.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

using container::QNBuf;

namespace {

using namespace texts;

constexpr QNText kTexts[] = {kInvalidBuf, kBufReadOutOfRange, kInvalidDestBuf, kInvalidSrcBuf, kBufTooLarge};

#include "container/QNHandleBufTable.h"

// Round to nearest binary32; finite values beyond its range become infinite
// as the hardware would, without the undefined out-of-range cast.
float toBinary32(double x) {
    // FLT_MAX is 2^128 - 2^104, so the midpoint to 2^128 is 2^128 - 2^103, which is this constant.
    // A tie rounds to the even neighbour, here the infinite side, hence >= rather than > in the
    // tests.
    const double overflow = 0x1.ffffffp127;  // halfway between FLT_MAX and 2^128
    if (x >= overflow) return INFINITY;
    if (x <= -overflow) return -INFINITY;
    // What remains above FLT_MAX lies below the midpoint and so rounds back down to FLT_MAX.
    if (x > FLT_MAX) return FLT_MAX;
    if (x < -FLT_MAX) return -FLT_MAX;
    // A NaN fails all four comparisons and arrives here, where the cast keeps it a NaN.
    return static_cast<float>(x);
}

// The sum is made in 64 bits so that it cannot wrap. At position 4294967290 with n = 10 it is
// 4294967300 and is refused; in 32 bits it would be 4 and pass.
bool hasRoom(const QNBuf& buf, uint64_t n) { return uint64_t(buf.getPos()) + n <= QNBuf::kMaxSize; }

// Writes n zero bytes at the position in pieces of at most one block: two and a half blocks take
// three writes. With n = 0 nothing is written and the result is true. A write that fails ends the
// loop, and the pieces before it stay in the buffer.
bool writeZeros(QNBuf& buf, uint32_t n) {
    static const uint8_t zeros[QNBuf::kBlockSize] = {};
    while (n > 0) {
        // The piece must not exceed the size of the zeros array, or the write would read past its
        // end.
        const uint32_t piece = std::min(n, QNBuf::kBlockSize);
        if (!buf.write(zeros, piece)) return false;
        n -= piece;
    }
    return true;
}

// n bytes at the position, as a string cut at the first 0 byte. The caller
// has checked that n bytes are left.
std::string readText(QNBuf& buf, uint32_t n) {
    // The string gets its full length first, because read fills its bytes in place.
    std::string text(n, '\0');
    buf.read(text.data(), n);
    // Without a 0 byte find returns npos, and the minimum keeps all n bytes. For n = 5 and the
    // bytes a, b, 0, c, d it returns 2, and the text becomes "ab". The cut affects only the text:
    // all five bytes have been read.
    text.resize(std::min<std::size_t>(text.find('\0'), n));
    return text;
}

// Compares n with the remainder instead of adding it to the position, so a huge n cannot overflow.
// The subtraction is unsigned and relies on the position not being beyond the size.
bool bytesLeft(const QNBuf& buf, uint32_t n) { return n <= buf.size() - buf.getPos(); }

}  // namespace

QNOrderTable QNHandleBuf::orders() const { return orderTable(kOrders); }
QNTextList QNHandleBuf::texts() const { return textList(kTexts); }

// Unlike reset, this leaves no buffer waiting, as there is no next run to take it up.
QNHandleBuf::~QNHandleBuf() { buffers.clear(); }

namespace {
// A script's temporaries at a reset that wait for its next run (a script
// function makes the same few at every call): each keeps one block, so a
// library holds at most this many times 512 bytes besides the objects.
constexpr std::size_t kKeptBuffers = 4;
}  // namespace

#ifdef QN_ASAN
// Waiting buffers are poisoned, and the leak checker skips poisoned memory:
// without this, the blocks a waiting buffer still owns would be reported as
// leaked by any leak check made while it waits (the fuzzers make one after
// every input).
extern "C" const char* __lsan_default_options() { return "use_poisoned=1"; }
#endif

// Up to kKeptBuffers buffers stay behind for createBuf to revive; to the script they are gone like
// the others.
void QNHandleBuf::reset() { buffers.clearKeeping(kKeptBuffers); }

// Finds the library registered under this one's own name in the parent script. A null result marks
// the end of the chain.
QNHandleBuf* QNHandleBuf::parent() { return parentLib.get(script->getParentScript(), getName()); }

// Climbs from the parent upwards; lookUp has already asked the script's own store. It never looks
// downwards, which is why a child's buffer is not found from its parent.
QNBuf* QNHandleBuf::findInParents(const QNObject* buf) {
    // Each ancestor's store is asked directly. Calling its lookUp instead would climb the rest of
    // the chain again at each level.
    for (QNHandleBuf* lib = parent(); lib; lib = lib->parent())
        if (QNBuf* found = lib->buffers.find(buf)) return found;
    return nullptr;
}

QNBuf* QNHandleBuf::createBuf() {
    markUsed();
    return buffers.reviveOrCreate();
}

template <class Write>
bool QNHandleBuf::writeNumber(QNArgs& a, Write write) {
    QNBuf* buf = bufArg(a, this, 1);
    const double x = a.num(2);
    a.check(write(*buf, x), kBufTooLarge);
    return a.done();
}

template <class T>
bool QNHandleBuf::readNumber(QNArgs& a, bool (QNBuf::*read)(T&)) {
    QNBuf* buf = bufArg(a, this, 1);
    T value{};
    a.check((buf->*read)(value), kBufReadOutOfRange);
    return a.doneNumber(static_cast<double>(value));
}

bool QNHandleBuf::bufGetScriptData(QNArgs& a) {
    QNBuf* buf = createBuf();
    buf->copyReturn(a.script()->getInBuf());
    return a.doneHandle(buf);
}

bool QNHandleBuf::bufCreate(QNArgs& a) { return a.doneHandle(createBuf()); }

bool QNHandleBuf::bufAppend(QNArgs& a) {
    QNBuf* dest = bufArg(a, this, 1, kInvalidDestBuf);
    QNBuf* src = bufArg(a, this, 2, kInvalidSrcBuf);
    const uint32_t offset = a.uns(3, 0);
    const uint32_t length = a.uns(4, 0);
    a.check(dest->append(*src, offset, length), kBufTooLarge);
    return a.done();
}

bool QNHandleBuf::bufSize(QNArgs& a) { return a.doneNumber(bufArg(a, this, 1)->size()); }

bool QNHandleBuf::bufClear(QNArgs& a) {
    QNBuf* buf = bufArg(a, this, 1);
    buf->clearForRefill();
    return a.doneHandle(buf);
}

bool QNHandleBuf::bufSetPos(QNArgs& a) {
    QNBuf* buf = bufArg(a, this, 1);
    a.check(buf->setPos(a.uns(2)), kBufTooLarge);
    return a.done();
}

bool QNHandleBuf::bufGetPos(QNArgs& a) { return a.doneNumber(bufArg(a, this, 1)->getPos()); }

bool QNHandleBuf::bufSetEnd(QNArgs& a) {
    bufArg(a, this, 1)->setEnd();
    return a.done();
}

bool QNHandleBuf::bufFormat(QNArgs& a) {
    QNBuf* buf = bufArg(a, this, 1);
    buf->clear();
    bool fits = true;
    for (unsigned i = 2; fits && i <= a.count(); ++i) {
        const QNVar* value = a.var(i);
        switch (value->getType()) {
        case QNVar::kNumber:
            fits = buf->writeDouble(value->toNumber());
            break;
        case QNVar::kString:
            fits = buf->writePackString(value->toString());
            break;
        case QNVar::kHandle:
            fits = buf->writeUint32(handleId(value->toHandle()));
            break;
        default:  // untyped, or a reference whose target is gone
            break;
        }
    }
    a.check(fits, kBufTooLarge);
    return a.doneHandle(buf);
}

bool QNHandleBuf::bufWriteUint8(QNArgs& a) {
    return writeNumber(a, [](QNBuf& b, double x) { return b.writeUint8(static_cast<uint8_t>(saturate<uint32_t>(x))); });
}

bool QNHandleBuf::bufReadUint8(QNArgs& a) { return readNumber(a, &QNBuf::readUint8); }

bool QNHandleBuf::bufWriteInt8(QNArgs& a) {
    return writeNumber(a, [](QNBuf& b, double x) { return b.writeInt8(static_cast<int8_t>(saturate<int32_t>(x))); });
}

bool QNHandleBuf::bufReadInt8(QNArgs& a) { return readNumber(a, &QNBuf::readInt8); }

bool QNHandleBuf::bufWriteUint16(QNArgs& a) {
    return writeNumber(a, [](QNBuf& b, double x) { return b.writeUint16(static_cast<uint16_t>(saturate<uint32_t>(x))); });
}

bool QNHandleBuf::bufReadUint16(QNArgs& a) { return readNumber(a, &QNBuf::readUint16); }

bool QNHandleBuf::bufWriteInt16(QNArgs& a) {
    return writeNumber(a, [](QNBuf& b, double x) { return b.writeInt16(static_cast<int16_t>(saturate<int32_t>(x))); });
}

bool QNHandleBuf::bufReadInt16(QNArgs& a) { return readNumber(a, &QNBuf::readInt16); }

bool QNHandleBuf::bufWriteUint32(QNArgs& a) {
    return writeNumber(a, [](QNBuf& b, double x) { return b.writeUint32(saturate<uint32_t>(x)); });
}

bool QNHandleBuf::bufReadUint32(QNArgs& a) { return readNumber(a, &QNBuf::readUint32); }

bool QNHandleBuf::bufWriteInt32(QNArgs& a) {
    return writeNumber(a, [](QNBuf& b, double x) { return b.writeInt32(saturate<int32_t>(x)); });
}

bool QNHandleBuf::bufReadInt32(QNArgs& a) { return readNumber(a, &QNBuf::readInt32); }

bool QNHandleBuf::bufWriteFloat(QNArgs& a) {
    return writeNumber(a, [](QNBuf& b, double x) { return b.writeFloat(toBinary32(x)); });
}

bool QNHandleBuf::bufReadFloat(QNArgs& a) { return readNumber(a, &QNBuf::readFloat); }

bool QNHandleBuf::bufWriteDouble(QNArgs& a) {
    return writeNumber(a, [](QNBuf& b, double x) { return b.writeDouble(x); });
}

bool QNHandleBuf::bufReadDouble(QNArgs& a) { return readNumber(a, &QNBuf::readDouble); }

bool QNHandleBuf::bufWriteString(QNArgs& a) {
    QNBuf* buf = bufArg(a, this, 1);
    const std::string& text = a.text(2);
    const uint32_t size = a.uns(3);
    a.check(hasRoom(*buf, size), kBufTooLarge);
    const uint32_t copied = static_cast<uint32_t>(std::min<std::size_t>(text.size(), size));
    buf->write(text.data(), copied);
    writeZeros(*buf, size - copied);
    return a.done();
}

bool QNHandleBuf::bufReadString(QNArgs& a) {
    QNBuf* buf = bufArg(a, this, 1);
    const uint32_t size = a.uns(2);
    a.check(bytesLeft(*buf, size), kBufReadOutOfRange);
    return a.doneText(readText(*buf, size));
}

bool QNHandleBuf::bufWriteHandle(QNArgs& a) {
    QNBuf* buf = bufArg(a, this, 1);
    a.check(buf->writeUint32(handleId(a.handle(2))), kBufTooLarge);
    return a.done();
}

bool QNHandleBuf::bufReadHandle(QNArgs& a) {
    QNBuf* buf = bufArg(a, this, 1);
    uint32_t id = 0;
    a.check(buf->readUint32(id), kBufReadOutOfRange);
    // A stale identity finds nothing and reads as a null handle.
    return a.doneHandle(QNObjectRegistry::find(id));
}

bool QNHandleBuf::bufWriteUint32String(QNArgs& a) {
    QNBuf* buf = bufArg(a, this, 1);
    a.check(buf->writePackString(a.text(2)), kBufTooLarge);
    return a.done();
}

bool QNHandleBuf::bufReadUint32String(QNArgs& a) {
    QNBuf* buf = bufArg(a, this, 1);
    uint32_t count = 0;
    // A count that reads but whose bytes do not leaves the position after it.
    a.check(buf->readUint32(count) && bytesLeft(*buf, count), kBufReadOutOfRange);
    return a.doneText(readText(*buf, count));
}

}  // namespace qn
