#include "container/QNHandleBuf.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "runtime/QNOrderKit.h"
#include "runtime/QNPoison.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNSaturate.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

using container::QNBuf;

namespace {

using texts::kInvalidBuf;
constexpr QNText kReadOutOfRange{"\xb6\xc1\xc8\xa1" "buf\xb3\xac\xb3\xf6\xb7\xb6\xce\xa7", "读取buf超出范围"};
constexpr QNText kInvalidDestBuf{"\xce\xde\xd0\xa7\xc4\xbf\xb1\xea" "buf", "无效目标buf"};
constexpr QNText kInvalidSrcBuf{"\xce\xde\xd0\xa7\xd4\xb4" "buf", "无效源buf"};
constexpr QNText kTooLarge{"buf\xb4\xf3\xd0\xa1\xb3\xac\xb3\xf6" "4294967295\xd7\xd6\xbd\xda", "buf大小超出4294967295字节"};
constexpr QNText kTexts[] = {kInvalidBuf, kReadOutOfRange, kInvalidDestBuf, kInvalidSrcBuf, kTooLarge};

#include "container/QNHandleBufTable.h"

// Round to nearest binary32; finite values beyond its range become infinite
// as the hardware would, without the undefined out-of-range cast.
float toBinary32(double x) {
    const double overflow = 0x1.ffffffp127;  // halfway between FLT_MAX and 2^128
    if (x >= overflow) return INFINITY;
    if (x <= -overflow) return -INFINITY;
    if (x > FLT_MAX) return FLT_MAX;
    if (x < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(x);
}

bool hasRoom(const QNBuf& buf, uint64_t n) { return uint64_t(buf.getPos()) + n <= QNBuf::kMaxSize; }

bool writeZeros(QNBuf& buf, uint32_t n) {
    static const uint8_t zeros[QNBuf::kBlockSize] = {};
    while (n > 0) {
        const uint32_t piece = std::min(n, QNBuf::kBlockSize);
        if (!buf.write(zeros, piece)) return false;
        n -= piece;
    }
    return true;
}

// n bytes at the position, as a string cut at the first 0 byte. The caller
// has checked that n bytes are left.
std::string readText(QNBuf& buf, uint32_t n) {
    std::string text(n, '\0');
    buf.read(text.data(), n);
    text.resize(std::min<std::size_t>(text.find('\0'), n));
    return text;
}

bool bytesLeft(const QNBuf& buf, uint32_t n) { return n <= buf.size() - buf.getPos(); }

}  // namespace

QNOrderTable QNHandleBuf::orders() const { return orderTable(kOrders); }
QNTextList QNHandleBuf::texts() const { return textList(kTexts); }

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

void QNHandleBuf::reset() { buffers.clearKeeping(kKeptBuffers); }

QNHandleBuf* QNHandleBuf::parent() { return parentLib.get(script->getParentScript(), getName()); }

QNBuf* QNHandleBuf::findInParents(const QNObject* buf) {
    for (QNHandleBuf* lib = parent(); lib; lib = lib->parent())
        if (QNBuf* found = lib->buffers.find(buf)) return found;
    return nullptr;
}

QNBuf* QNHandleBuf::createBuf() { return buffers.reviveOrCreate(); }

QNBuf* QNHandleBuf::inputBuf(QNOrder* o, std::size_t i, const QNText& invalid) {
    return qn::inputBuf(*this, this, o, i, invalid);
}

QNBuf* reportInvalidBuf(QNHandler& caller, QNOrder* o, const QNText& invalid) {
    caller.onRunError(o, invalid.gbk);
    return nullptr;
}

template <class Write>
bool QNHandleBuf::writeNumber(QNScript* s, QNOrder* o, Write write) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    const double x = o->getParam(2)->toNumber();
    if (!write(*buf, x)) {
        onRunError(o, kTooLarge.gbk);
        return false;
    }
    return succeed(s, o);
}

template <class T>
bool QNHandleBuf::readNumber(QNScript* s, QNOrder* o, bool (QNBuf::*read)(T&)) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    T value{};
    if (!(buf->*read)(value)) {
        onRunError(o, kReadOutOfRange.gbk);
        return false;
    }
    return finishNumber(s, o, static_cast<double>(value));
}

bool QNHandleBuf::bufGetScriptData(QNScript* s, QNOrder* o) {
    QNBuf* buf = createBuf();
    buf->copyReturn(s->getInBuf());
    return finishHandle(s, o, buf);
}

bool QNHandleBuf::bufCreate(QNScript* s, QNOrder* o) {
    return finishHandle(s, o, createBuf());
}

bool QNHandleBuf::bufAppend(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* dest = inputBuf(o, 1, kInvalidDestBuf);
    if (!dest) return false;
    QNBuf* src = inputBuf(o, 2, kInvalidSrcBuf);
    if (!src) return false;
    const uint32_t offset = o->getParam(3) ? o->getParam(3)->toUint() : 0;
    const uint32_t length = o->getParam(4) ? o->getParam(4)->toUint() : 0;
    if (!dest->append(*src, offset, length)) {
        onRunError(o, kTooLarge.gbk);
        return false;
    }
    return succeed(s, o);
}

bool QNHandleBuf::bufSize(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    return finishNumber(s, o, buf->size());
}

bool QNHandleBuf::bufClear(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kHandle);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    buf->clearForRefill();
    return finishHandle(s, o, buf);
}

bool QNHandleBuf::bufSetPos(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    if (!buf->setPos(o->getParam(2)->toUint())) {
        onRunError(o, kTooLarge.gbk);
        return false;
    }
    return succeed(s, o);
}

bool QNHandleBuf::bufGetPos(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    return finishNumber(s, o, buf->getPos());
}

bool QNHandleBuf::bufSetEnd(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    buf->setEnd();
    return succeed(s, o);
}

bool QNHandleBuf::bufFormat(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kHandle);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    buf->clear();
    bool fits = true;
    for (std::size_t i = 2; fits && i < o->vars.size(); ++i) {
        const QNVar* value = o->getParam(i);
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
    if (!fits) {
        onRunError(o, kTooLarge.gbk);
        return false;
    }
    return finishHandle(s, o, buf);
}

bool QNHandleBuf::bufWriteUint8(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeUint8(static_cast<uint8_t>(saturate<uint32_t>(x))); });
}

bool QNHandleBuf::bufReadUint8(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readUint8); }

bool QNHandleBuf::bufWriteInt8(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeInt8(static_cast<int8_t>(saturate<int32_t>(x))); });
}

bool QNHandleBuf::bufReadInt8(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readInt8); }

bool QNHandleBuf::bufWriteUint16(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeUint16(static_cast<uint16_t>(saturate<uint32_t>(x))); });
}

bool QNHandleBuf::bufReadUint16(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readUint16); }

bool QNHandleBuf::bufWriteInt16(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeInt16(static_cast<int16_t>(saturate<int32_t>(x))); });
}

bool QNHandleBuf::bufReadInt16(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readInt16); }

bool QNHandleBuf::bufWriteUint32(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeUint32(saturate<uint32_t>(x)); });
}

bool QNHandleBuf::bufReadUint32(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readUint32); }

bool QNHandleBuf::bufWriteInt32(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeInt32(saturate<int32_t>(x)); });
}

bool QNHandleBuf::bufReadInt32(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readInt32); }

bool QNHandleBuf::bufWriteFloat(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeFloat(toBinary32(x)); });
}

bool QNHandleBuf::bufReadFloat(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readFloat); }

bool QNHandleBuf::bufWriteDouble(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeDouble(x); });
}

bool QNHandleBuf::bufReadDouble(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readDouble); }

bool QNHandleBuf::bufWriteString(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    const std::string& text = o->getParam(2)->toString();
    const uint32_t size = o->getParam(3)->toUint();
    if (!hasRoom(*buf, size)) {
        onRunError(o, kTooLarge.gbk);
        return false;
    }
    const uint32_t copied = static_cast<uint32_t>(std::min<std::size_t>(text.size(), size));
    buf->write(text.data(), copied);
    writeZeros(*buf, size - copied);
    return succeed(s, o);
}

bool QNHandleBuf::bufReadString(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kString);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    const uint32_t size = o->getParam(2)->toUint();
    if (!bytesLeft(*buf, size)) {
        onRunError(o, kReadOutOfRange.gbk);
        return false;
    }
    return finishText(s, o, readText(*buf, size));
}

bool QNHandleBuf::bufWriteHandle(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    if (!buf->writeUint32(handleId(o->getParam(2)->toHandle()))) {
        onRunError(o, kTooLarge.gbk);
        return false;
    }
    return succeed(s, o);
}

bool QNHandleBuf::bufReadHandle(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kHandle);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    uint32_t id = 0;
    if (!buf->readUint32(id)) {
        onRunError(o, kReadOutOfRange.gbk);
        return false;
    }
    // A stale identity finds nothing and reads as a null handle.
    return finishHandle(s, o, QNObjectRegistry::find(id));
}

bool QNHandleBuf::bufWriteUint32String(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    if (!buf->writePackString(o->getParam(2)->toString())) {
        onRunError(o, kTooLarge.gbk);
        return false;
    }
    return succeed(s, o);
}

bool QNHandleBuf::bufReadUint32String(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kString);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    uint32_t count = 0;
    // A count that reads but whose bytes do not leaves the position after it.
    if (!buf->readUint32(count) || !bytesLeft(*buf, count)) {
        onRunError(o, kReadOutOfRange.gbk);
        return false;
    }
    return finishText(s, o, readText(*buf, count));
}

}  // namespace qn
