// Reads arbitrary bytes with the buffer orders in a script. Input: a count n
// (first byte, at most 31), n steps of 5 bytes (an order code and a 32-bit
// little-endian argument), then the bytes the script receives as its input
// buffer. The steps read typed values, fixed and counted strings and handles,
// move the position, append, and pack what was read into a second buffer that
// later steps may read in turn, as scripts decode a pack-format message.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "QuietFrame.h"
#include "SearchDir.h"
#include "runtime/QNScript.h"
#include "runtime/QNXmlMgr.h"

namespace {

constexpr std::size_t kMaxSteps = 31;
constexpr std::size_t kStepSize = 5;
// bufSetPos grows a buffer to any position it is given; keep the memory a
// run may take small.
constexpr uint32_t kMaxPos = 1 << 16;

const char* const kReads[] = {"bufReadUint8",  "bufReadInt8",  "bufReadUint16", "bufReadInt16",
                              "bufReadUint32", "bufReadInt32", "bufReadFloat",  "bufReadDouble",
                              "bufReadHandle", "bufReadUint32String"};
constexpr uint8_t kReadCount = sizeof kReads / sizeof kReads[0];

std::string order(const std::string& name, const std::string& result, std::initializer_list<std::string> inputs) {
    std::string text = "<o n=\"" + name + "\"><o>" + result + "</o>";
    for (const std::string& in : inputs) text += "<i>" + in + "</i>";
    return text + "</o>";
}

// The mid code of the steps. Step i reads into vI from b or, for an odd
// argument, from the packed buffer c.
std::string scriptFor(const uint8_t* steps, std::size_t n) {
    std::string vars = "<v n=\"b\"/><v n=\"c\"/><v n=\"r\"/>";
    std::string orders = order("in", "b", {}) + order("bufCreate", "c", {});
    std::string packed;  // the inputs of a pack step: every value so far
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t* step = steps + i * kStepSize;
        const uint32_t arg = step[1] | step[2] << 8 | step[3] << 16 | uint32_t(step[4]) << 24;
        const std::string v = "v" + std::to_string(i), a = "a" + std::to_string(i);
        const std::string from = arg & 1 ? "c" : "b";
        const uint8_t code = step[0] % (kReadCount + 6);
        vars += "<v n=\"" + v + "\"/>";
        std::string number = std::to_string(arg);
        if (code == kReadCount + 2) number = std::to_string(arg % kMaxPos);
        vars += "<v n=\"" + a + "\" t=\"n\">" + number + "</v>";
        if (code < kReadCount) {
            orders += order(kReads[code], v, {from});
        } else if (code == kReadCount) {
            orders += order("bufReadString", v, {from, a});
        } else if (code == kReadCount + 1) {
            // A value read earlier used as a buffer: only real buffers pass.
            orders += order("bufSize", v, {i > 0 ? "v" + std::to_string(i - 1) : from});
        } else if (code == kReadCount + 2) {
            orders += order("bufSetPos", "r", {from, a});
        } else if (code == kReadCount + 3) {
            orders += order("bufGetPos", v, {from});
        } else if (code == kReadCount + 4) {
            // Offset and length from the two halves of the argument; never
            // 0 ("the whole source"), or appends of a buffer to itself would
            // double it at every step.
            const std::string o = "o" + std::to_string(i), l = "l" + std::to_string(i);
            vars += "<v n=\"" + o + "\" t=\"n\">" + std::to_string(arg & 0xFFFF) + "</v>";
            vars += "<v n=\"" + l + "\" t=\"n\">" + std::to_string((arg >> 16) | 1) + "</v>";
            orders += order("bufAppend", "r", {arg & 2 ? "b" : "c", from, o, l});
        } else {
            // pack(c, v0, ...) and back to its start, ready to be read
            std::string text = "<o n=\"pack\"><o>r</o><i>c</i>" + packed + "</o>";
            orders += text + order("bufSetPos", "r", {"c", "zero"});
        }
        packed += "<i>" + v + "</i>";
    }
    return "<s><v n=\"zero\" t=\"n\">0</v>" + vars + orders + "</s>";
}

struct Harness {
    Harness() {
        dir = qnfuzz::makeSearchDir();
        script.setUrl("bufread.qns");
    }
    std::string dir;
    qnfuzz::QuietFrame frame;
    // Loading mid code resets the script and its libraries; one instance
    // serves every input.
    qn::QNScript script{&frame};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size == 0) return 0;
    std::size_t n = data[0] % (kMaxSteps + 1);
    n = std::min(n, (size - 1) / kStepSize);
    const uint8_t* payload = data + 1 + n * kStepSize;
    const std::string text = scriptFor(data + 1, n);
    const std::string path = harness.dir + "/bufread.qns.xml";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    qn::QNScript& script = harness.script;
    if (!script.loadMidCode()) std::abort();  // the generated mid code always loads
    script.getInBuf().write(payload, static_cast<uint32_t>(data + size - payload));
    qnfuzz::runPastFailures(script);
    // Frees within the run what the run made: the fuzzer checks for leaks
    // whenever a run ends with more allocations than releases.
    script.reset();
    qn::QNXmlMgr::getSingleton().clear();
    return 0;
}
