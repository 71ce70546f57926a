#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/QNBuf.h"
#include "frame/QNHandleProcess.h"
#include "frame/QNProcess.h"
#include "runtime/QNScript.h"
#include "support/GbkText.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"

// What the process library's tests share: a script environment, the
// library's texts, and a receiver that traces what reaches it.
namespace qntest {

inline std::string gbk(const char* utf8) { return libraryText(qn::QNHandleProcess(), utf8); }

inline std::string handleText(const qn::QNObject* h) { return "[handle " + std::to_string(qn::handleId(h)) + "]"; }

inline qn::container::QNBuf& bufOf(qn::QNScript& s, const char* var) {
    return *static_cast<qn::container::QNBuf*>(s.getVar(var)->toHandle());
}

// A process that polls its queue and traces the size of each message, then
// the sender.
inline constexpr const char* kReceiver = R"(
    v r
    v b
    v from
    v got
    v ng
    v n
    v loop n 1
    o bufCreate b
    o pRecv got from b
    o ! ng got
    o if_goto r ng loop
    o bufSize n b
    o trace r n
    o trace r from
    o goto r loop
)";

class QNHandleProcessTest : public testing::Test {
protected:
    // The report of a failing order: "URL api order() text" + call text.
    static std::string report(const std::string& url, const std::string& order, const std::string& text,
                              const std::string& call) {
        return qntest::report(order, text, call, url);
    }
    // A process whose input buffer holds the identity of `target`.
    qn::QNProcess* processFor(const std::string& url, const qn::QNObject* target) {
        qn::container::QNBuf in;
        in.writeUint32(qn::handleId(target));
        return env.frame.createProcess(url, &in);
    }
    std::vector<std::string>& errors() { return env.frame.errors; }
    std::vector<std::string>& traces() { return env.frame.traces; }

    ScriptEnv env;
};

}  // namespace qntest
