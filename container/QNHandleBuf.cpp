/*
 * Implements the buffer orders that scripts call, plus the buffer lookup and ownership behind
 * them. An order checks its inputs, types its result, turns the handle in input 1 into a buffer
 * through the script's own store and then the parent chain, and works at the buffer's position. It
 * then either reports an error and returns false, or finishes the result. Reading and writing
 * share one position per buffer: after writing a uint32 into an empty buffer nothing is left to
 * read until bufSetPos moves back to 0. The number orders differ only in the conversion or the
 * read method they hand to writeNumber and readNumber.
 */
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
// The byte literals are split before "buf" and before digits because a hex escape swallows every
// hex digit that follows it: joined up, the b of "buf" would become part of the last escape.
// Letters such as u or s end an escape by themselves, so the help texts below need no split there.
constexpr QNText kReadOutOfRange{"\xb6\xc1\xc8\xa1" "buf\xb3\xac\xb3\xf6\xb7\xb6\xce\xa7", "读取buf超出范围"};
constexpr QNText kInvalidDestBuf{"\xce\xde\xd0\xa7\xc4\xbf\xb1\xea" "buf", "无效目标buf"};
constexpr QNText kInvalidSrcBuf{"\xce\xde\xd0\xa7\xd4\xb4" "buf", "无效源buf"};
constexpr QNText kTooLarge{"buf\xb4\xf3\xd0\xa1\xb3\xac\xb3\xf6" "4294967295\xd7\xd6\xbd\xda", "buf大小超出4294967295字节"};
// Every message this library reports belongs in this list, the shared kInvalidBuf included, since
// texts() hands out nothing else.
constexpr QNText kTexts[] = {kInvalidBuf, kReadOutOfRange, kInvalidDestBuf, kInvalidSrcBuf, kTooLarge};

// Each entry ties a script name to a method and its help text. Two methods have a second name,
// "in" for bufGetScriptData and "pack" for bufFormat, so a change to either method changes both
// orders.
const QNOrderEntry kOrders[] = {
    {"bufGetScriptData", orderMethod(&QNHandleBuf::bufGetScriptData),
     {"buf=bufGetScriptData();//\xbb\xf1\xc8\xa1\xbd\xc5\xb1\xbe\xca\xe4\xc8\xeb\xca\xfd\xbe\xdd\xbb\xba\xb3\xe5",
      "buf=bufGetScriptData();//获取脚本输入数据缓冲"}},
    {"in", orderMethod(&QNHandleBuf::bufGetScriptData),
     {"buf=in();//\xbb\xf1\xc8\xa1\xbd\xc5\xb1\xbe\xca\xe4\xc8\xeb\xca\xfd\xbe\xdd\xbb\xba\xb3\xe5",
      "buf=in();//获取脚本输入数据缓冲"}},
    {"bufCreate", orderMethod(&QNHandleBuf::bufCreate),
     {"buf=bufCreate();//\xb4\xb4\xbd\xa8\xbb\xba\xb3\xe5",
      "buf=bufCreate();//创建缓冲"}},
    {"bufAppend", orderMethod(&QNHandleBuf::bufAppend),
     {"bufAppend(destBuf,srcBuf[,offset,length]);//\xba\xcf\xb2\xa2\xbb\xba\xb3\xe5",
      "bufAppend(destBuf,srcBuf[,offset,length]);//合并缓冲"}},
    {"bufSize", orderMethod(&QNHandleBuf::bufSize),
     {"size=bufSize(buf);//\xbb\xf1\xc8\xa1\xbb\xba\xb3\xe5\xd7\xd6\xbd\xda\xca\xfd",
      "size=bufSize(buf);//获取缓冲字节数"}},
    {"bufClear", orderMethod(&QNHandleBuf::bufClear),
     {"bufClear(buf);//\xc7\xe5\xbf\xd5\xbb\xba\xb3\xe5",
      "bufClear(buf);//清空缓冲"}},
    {"bufSetPos", orderMethod(&QNHandleBuf::bufSetPos),
     {"bufSetPos(buf,pos);//\xc9\xe8\xd6\xc3\xbb\xba\xb3\xe5\xce\xbb\xd6\xc3",
      "bufSetPos(buf,pos);//设置缓冲位置"}},
    {"bufGetPos", orderMethod(&QNHandleBuf::bufGetPos),
     {"pos=bufGetPos(buf);//\xbb\xf1\xc8\xa1\xbb\xba\xb3\xe5\xce\xbb\xd6\xc3",
      "pos=bufGetPos(buf);//获取缓冲位置"}},
    {"bufSetEnd", orderMethod(&QNHandleBuf::bufSetEnd),
     {"pos=bufSetEnd(buf);//\xc9\xe8\xd6\xc3\xbb\xba\xb3\xe5\xce\xbb\xd6\xc3\xb5\xbd\xce\xb2\xb2\xbf",
      "pos=bufSetEnd(buf);//设置缓冲位置到尾部"}},
    {"bufFormat", orderMethod(&QNHandleBuf::bufFormat),
     {"buf=bufFormat(buf,10001,\"abc\",pID,buf,arr,dict,...);//\xbb\xba\xb3\xe5\xb8\xf1\xca\xbd\xbb\xaf\xc1\xac\xd0\xf8\xca\xe4\xc8\xeb\xb6\xe0\xb8\xf6\xb1\xe4\xc1\xbf\xa3\xac\xb1\xe4\xc1\xbf\xbf\xc9\xd2\xd4\xca\xc7\xca\xfd\xd6\xb5\xa1\xa2\xd7\xd6\xb7\xfb\xb4\xae\xa1\xa2\xbe\xe4\xb1\xfa\xa3\xac\xca\xe4\xc8\xeb\xd7\xd6\xb7\xfb\xb4\xae\xca\xb1\xbd\xab\xd7\xd4\xb6\xaf\xca\xe4\xc8\xeb\xd7\xd6\xb7\xfb\xb4\xae\xd5\xbc\xd3\xc3\xd7\xd6\xbd\xda\xca\xfd\xca\xfd\xd6\xb5\xba\xcd\xd7\xd6\xb7\xfb\xb4\xae\xc4\xda\xc8\xdd",
      "buf=bufFormat(buf,10001,\"abc\",pID,buf,arr,dict,...);//缓冲格式化连续输入多个变量，变量可以是数值、字符串、句柄，输入字符串时将自动输入字符串占用字节数数值和字符串内容"}},
    {"pack", orderMethod(&QNHandleBuf::bufFormat),
     {"buf=pack(buf,10001,\"abc\",pID,buf,arr,dict,...);//\xcd\xac" "bufFormat",
      "buf=pack(buf,10001,\"abc\",pID,buf,arr,dict,...);//同bufFormat"}},
    {"bufWriteUint8", orderMethod(&QNHandleBuf::bufWriteUint8),
     {"bufWriteUint8(buf,num);//\xcf\xf2\xbb\xba\xb3\xe5\xd0\xb4\xc8\xebuint8",
      "bufWriteUint8(buf,num);//向缓冲写入uint8"}},
    {"bufReadUint8", orderMethod(&QNHandleBuf::bufReadUint8),
     {"num=bufReadUint8(buf);//\xb4\xd3\xbb\xba\xb3\xe5\xb6\xc1\xb3\xf6uint8",
      "num=bufReadUint8(buf);//从缓冲读出uint8"}},
    {"bufWriteInt8", orderMethod(&QNHandleBuf::bufWriteInt8),
     {"bufWriteInt8(buf,num);//\xcf\xf2\xbb\xba\xb3\xe5\xd0\xb4\xc8\xebint8",
      "bufWriteInt8(buf,num);//向缓冲写入int8"}},
    {"bufReadInt8", orderMethod(&QNHandleBuf::bufReadInt8),
     {"num=bufReadInt8(buf);//\xb4\xd3\xbb\xba\xb3\xe5\xb6\xc1\xb3\xf6int8",
      "num=bufReadInt8(buf);//从缓冲读出int8"}},
    {"bufWriteUint16", orderMethod(&QNHandleBuf::bufWriteUint16),
     {"bufWriteUint16(buf,num);//\xcf\xf2\xbb\xba\xb3\xe5\xd0\xb4\xc8\xebuint16",
      "bufWriteUint16(buf,num);//向缓冲写入uint16"}},
    {"bufReadUint16", orderMethod(&QNHandleBuf::bufReadUint16),
     {"num=bufReadUint16(buf);//\xb4\xd3\xbb\xba\xb3\xe5\xb6\xc1\xb3\xf6uint16",
      "num=bufReadUint16(buf);//从缓冲读出uint16"}},
    {"bufWriteInt16", orderMethod(&QNHandleBuf::bufWriteInt16),
     {"bufWriteInt16(buf,num);//\xcf\xf2\xbb\xba\xb3\xe5\xd0\xb4\xc8\xebint16",
      "bufWriteInt16(buf,num);//向缓冲写入int16"}},
    {"bufReadInt16", orderMethod(&QNHandleBuf::bufReadInt16),
     {"num=bufReadInt16(buf);//\xb4\xd3\xbb\xba\xb3\xe5\xb6\xc1\xb3\xf6int16",
      "num=bufReadInt16(buf);//从缓冲读出int16"}},
    {"bufWriteUint32", orderMethod(&QNHandleBuf::bufWriteUint32),
     {"bufWriteUint32(buf,num);//\xcf\xf2\xbb\xba\xb3\xe5\xd0\xb4\xc8\xebuint32",
      "bufWriteUint32(buf,num);//向缓冲写入uint32"}},
    {"bufReadUint32", orderMethod(&QNHandleBuf::bufReadUint32),
     {"num=bufReadUint32(buf);//\xb4\xd3\xbb\xba\xb3\xe5\xb6\xc1\xb3\xf6uint32",
      "num=bufReadUint32(buf);//从缓冲读出uint32"}},
    {"bufWriteInt32", orderMethod(&QNHandleBuf::bufWriteInt32),
     {"bufWriteInt32(buf,num);//\xcf\xf2\xbb\xba\xb3\xe5\xd0\xb4\xc8\xebint32",
      "bufWriteInt32(buf,num);//向缓冲写入int32"}},
    {"bufReadInt32", orderMethod(&QNHandleBuf::bufReadInt32),
     {"num=bufReadInt32(buf);//\xb4\xd3\xbb\xba\xb3\xe5\xb6\xc1\xb3\xf6int32",
      "num=bufReadInt32(buf);//从缓冲读出int32"}},
    {"bufWriteFloat", orderMethod(&QNHandleBuf::bufWriteFloat),
     {"bufWriteFloat(buf,num);//\xcf\xf2\xbb\xba\xb3\xe5\xd0\xb4\xc8\xeb" "float",
      "bufWriteFloat(buf,num);//向缓冲写入float"}},
    {"bufReadFloat", orderMethod(&QNHandleBuf::bufReadFloat),
     {"num=bufReadFloat(buf);//\xb4\xd3\xbb\xba\xb3\xe5\xb6\xc1\xb3\xf6" "float",
      "num=bufReadFloat(buf);//从缓冲读出float"}},
    {"bufWriteDouble", orderMethod(&QNHandleBuf::bufWriteDouble),
     {"bufWriteDouble(buf,num);//\xcf\xf2\xbb\xba\xb3\xe5\xd0\xb4\xc8\xeb" "double",
      "bufWriteDouble(buf,num);//向缓冲写入double"}},
    {"bufReadDouble", orderMethod(&QNHandleBuf::bufReadDouble),
     {"num=bufReadDouble(buf);//\xb4\xd3\xbb\xba\xb3\xe5\xb6\xc1\xb3\xf6" "double",
      "num=bufReadDouble(buf);//从缓冲读出double"}},
    {"bufWriteString", orderMethod(&QNHandleBuf::bufWriteString),
     {"bufWriteString(buf,str,size);//\xcf\xf2\xbb\xba\xb3\xe5\xd0\xb4\xc8\xebstring",
      "bufWriteString(buf,str,size);//向缓冲写入string"}},
    {"bufReadString", orderMethod(&QNHandleBuf::bufReadString),
     {"str=bufReadString(buf,size);//\xb4\xd3\xbb\xba\xb3\xe5\xb6\xc1\xb3\xf6string",
      "str=bufReadString(buf,size);//从缓冲读出string"}},
    {"bufWriteHandle", orderMethod(&QNHandleBuf::bufWriteHandle),
     {"bufWriteHandle(buf,handle);//\xcf\xf2\xbb\xba\xb3\xe5\xd0\xb4\xc8\xeb\xbe\xe4\xb1\xfa",
      "bufWriteHandle(buf,handle);//向缓冲写入句柄"}},
    {"bufReadHandle", orderMethod(&QNHandleBuf::bufReadHandle),
     {"handle=bufReadHandle(buf);//\xb4\xd3\xbb\xba\xb3\xe5\xb6\xc1\xb3\xf6\xbe\xe4\xb1\xfa",
      "handle=bufReadHandle(buf);//从缓冲读出句柄"}},
    {"bufWriteUint32String", orderMethod(&QNHandleBuf::bufWriteUint32String),
     {"bufWriteUint32String(buf,str);//\xcf\xf2\xbb\xba\xb3\xe5\xd0\xb4\xc8\xebuint32\xba\xcdstrint\xa3\xac\xc6\xe4\xd6\xd0uint32\xce\xaastring\xcb\xf9\xd5\xbc\xd7\xd6\xbd\xda\xca\xfd\xa3\xac\xb0\xfc\xba\xac\xd7\xd6\xb7\xfb\xb4\xae\xbd\xe1\xca\xf8\xb7\xfb",
      "bufWriteUint32String(buf,str);//向缓冲写入uint32和strint，其中uint32为string所占字节数，包含字符串结束符"}},
    {"bufReadUint32String", orderMethod(&QNHandleBuf::bufReadUint32String),
     {"str=bufReadUint32String(buf);//\xb4\xd3\xbb\xba\xb3\xe5\xcf\xc8\xb6\xc1\xb3\xf6uint32\xa3\xac\xc8\xbb\xba\xf3\xb8\xf9\xbe\xdduint32\xb6\xc1\xb3\xf6string",
      "str=bufReadUint32String(buf);//从缓冲先读出uint32，然后根据uint32读出string"}},
};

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

// Takes up a buffer left waiting by reset if there is one, and otherwise makes a new one. Callers
// get an empty buffer either way.
QNBuf* QNHandleBuf::createBuf() { return buffers.reviveOrCreate(); }

QNBuf* QNHandleBuf::inputBuf(QNOrder* o, std::size_t i, const QNText& invalid) {
    // The qn:: is required: inside the class the plain name means this member, which hides the
    // free function. This library is passed twice, as the one that reports the error and as the
    // one that looks up the buffer.
    return qn::inputBuf(*this, this, o, i, invalid);
}

// Returns null so that the inline inputBuf can report and return in one expression. A caller that
// gets null only has to return false, as the error is already reported.
QNBuf* reportInvalidBuf(QNHandler& caller, QNOrder* o, const QNText& invalid) {
    caller.onRunError(o, invalid.gbk);
    return nullptr;
}

// Shared body of the number writes: input 1 is the buffer, input 2 the number. The callable
// converts the double to its target type and writes it, and its false is reported as the buffer
// growing too large. As the template is defined here, only code in this file can instantiate it.
template <class Write>
bool QNHandleBuf::writeNumber(QNScript* s, QNOrder* o, Write write) {
    // The required inputs are checked first because the getParam results below are dereferenced
    // without a null test.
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

// Shared body of the number reads. The member pointer both selects the read and fixes T:
// &QNBuf::readInt16 makes T the type that method reads into.
template <class T>
bool QNHandleBuf::readNumber(QNScript* s, QNOrder* o, bool (QNBuf::*read)(T&)) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    T value{};
    // A failed read is reported as out of range, and value is not used.
    if (!(buf->*read)(value)) {
        onRunError(o, kReadOutOfRange.gbk);
        return false;
    }
    // Scripts have one number type, a double. It holds the integers up to 32 bits and every float
    // exactly, so nothing is lost here.
    return finishNumber(s, o, static_cast<double>(value));
}

// There are no inputs to check. Each call fills another temporary buffer from the script's input
// buffer, so two calls give two different handles.
bool QNHandleBuf::bufGetScriptData(QNScript* s, QNOrder* o) {
    QNBuf* buf = createBuf();
    buf->copyReturn(s->getInBuf());
    return finishHandle(s, o, buf);
}

bool QNHandleBuf::bufCreate(QNScript* s, QNOrder* o) {
    return finishHandle(s, o, createBuf());
}

// Either handle may come from the script itself or from an ancestor, and each has its own error
// message. Nothing here keeps a script from naming the same buffer twice, so append can receive
// its own object as the source.
bool QNHandleBuf::bufAppend(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* dest = inputBuf(o, 1, kInvalidDestBuf);
    if (!dest) return false;
    QNBuf* src = inputBuf(o, 2, kInvalidSrcBuf);
    if (!src) return false;
    // Offset and length are optional, and getParam gives null for one left out. Both then become
    // 0, so append cannot tell an omitted length from a given 0.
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

// The result is the handle that was passed in, not a new one: the buffer stays in its owner's
// store and its handle stays valid.
bool QNHandleBuf::bufClear(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kHandle);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    buf->clearForRefill();
    return finishHandle(s, o, buf);
}

// Moves the single position that the next read or write starts from. A position the buffer refuses
// is reported as too large.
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

// Prepares for writing behind the existing content. The result comes from succeed, so a script
// that wants the position itself asks bufGetPos.
bool QNHandleBuf::bufSetEnd(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    buf->setEnd();
    return succeed(s, o);
}

// Packs the inputs from 2 onwards one after another: a number as an 8-byte double, a string as its
// byte count and text, a handle as its 32-bit identity. No type marks are written, so a reader
// must know the sequence. What pack(buf,10001,"abc",h) wrote is read, from position 0, with
// bufReadDouble, bufReadUint32String and bufReadHandle.
bool QNHandleBuf::bufFormat(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kHandle);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    // The old content goes before the first value is written, so it is lost even when a later
    // value does not fit. Passing the buffer among its own values stores only its identity, not
    // its bytes.
    buf->clear();
    bool fits = true;
    // Entry 0 of vars is the result and entry 1 the buffer, so values begin at 2. The loop stops
    // at the first value that does not fit, and those before it remain in the buffer.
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
        // Such a value writes nothing, not even a placeholder, so the values after it move forward
        // in the layout.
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

// The number passes through uint32 first, as a direct cast from an out-of-range double would be
// undefined. Narrowing then keeps the low 8 bits: 300 is written as 44.
bool QNHandleBuf::bufWriteUint8(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeUint8(static_cast<uint8_t>(saturate<uint32_t>(x))); });
}

bool QNHandleBuf::bufReadUint8(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readUint8); }

// The same two steps with a sign: 200 is written as -56, which bufReadUint8 would read back as
// 200.
bool QNHandleBuf::bufWriteInt8(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeInt8(static_cast<int8_t>(saturate<int32_t>(x))); });
}

bool QNHandleBuf::bufReadInt8(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readInt8); }

// Keeps the low 16 bits: 70000 is written as 4464.
bool QNHandleBuf::bufWriteUint16(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeUint16(static_cast<uint16_t>(saturate<uint32_t>(x))); });
}

bool QNHandleBuf::bufReadUint16(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readUint16); }

// Wraps in the same way, so 40000 is written as -25536.
bool QNHandleBuf::bufWriteInt16(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeInt16(static_cast<int16_t>(saturate<int32_t>(x))); });
}

bool QNHandleBuf::bufReadInt16(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readInt16); }

// The target is as wide as the saturated type, so no bits are cut off afterwards, unlike in the
// 8-bit and 16-bit writes.
bool QNHandleBuf::bufWriteUint32(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeUint32(saturate<uint32_t>(x)); });
}

bool QNHandleBuf::bufReadUint32(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readUint32); }

bool QNHandleBuf::bufWriteInt32(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeInt32(saturate<int32_t>(x)); });
}

bool QNHandleBuf::bufReadInt32(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readInt32); }

// Precision drops to that of a float: 0.1 reads back as about 0.100000001, and 1e39 is written as
// infinity.
bool QNHandleBuf::bufWriteFloat(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeFloat(toBinary32(x)); });
}

bool QNHandleBuf::bufReadFloat(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readFloat); }

bool QNHandleBuf::bufWriteDouble(QNScript* s, QNOrder* o) {
    return writeNumber(s, o, [](QNBuf& b, double x) { return b.writeDouble(x); });
}

bool QNHandleBuf::bufReadDouble(QNScript* s, QNOrder* o) { return readNumber(s, o, &QNBuf::readDouble); }

// Writes a field of exactly size bytes. "abc" with size 8 gives three letters and five zeros; with
// size 2 it gives "ab" without a terminator. The cut counts bytes, so it can split a multi-byte
// character.
bool QNHandleBuf::bufWriteString(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    const std::string& text = o->getParam(2)->toString();
    const uint32_t size = o->getParam(3)->toUint();
    // Room for the whole field is checked before the first byte, so a refused order writes
    // nothing. This is also why the results of the two writes below are not tested.
    if (!hasRoom(*buf, size)) {
        onRunError(o, kTooLarge.gbk);
        return false;
    }
    // The minimum is taken in size_t and only then narrowed, so the length of a very long text
    // cannot wrap.
    const uint32_t copied = static_cast<uint32_t>(std::min<std::size_t>(text.size(), size));
    buf->write(text.data(), copied);
    writeZeros(*buf, size - copied);
    return succeed(s, o);
}

// Counterpart of bufWriteString: it consumes size bytes even when the text ends earlier, so the
// next field is read from its proper start.
bool QNHandleBuf::bufReadString(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kString);
    QNBuf* buf = inputBuf(o, 1, kInvalidBuf);
    if (!buf) return false;
    const uint32_t size = o->getParam(2)->toUint();
    // Must come before readText, which allocates size bytes at once; a wild size fails here
    // without an allocation.
    if (!bytesLeft(*buf, size)) {
        onRunError(o, kReadOutOfRange.gbk);
        return false;
    }
    return finishText(s, o, readText(*buf, size));
}

// Stores the object's 32-bit identity, not its address, so that bufReadHandle can look it up again
// and notice that the object is gone.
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

// The registry lookup does not ask whether this script may use the object. The buffer and
// dictionary orders check that when the handle is passed to them.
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

// Writes the same form that bufFormat uses for a string, so bufReadUint32String reads both.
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

// Reads a count and then that many bytes. The count has to be read first, since bytesLeft measures
// from the position behind it. The text ends at its first 0 byte, so a string with a 0 inside
// comes back shorter than it was written.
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
