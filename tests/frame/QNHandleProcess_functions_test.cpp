// The process library's script functions: func, exec, calls by name,
// waiting, recursion and the reports of the function orders.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/QNBuf.h"
#include "runtime/QNVar.h"
#include "support/BufBytes.h"
#include "QNHandleProcessTest.h"

using qn::QNScript;
using qn::QNVar;
using qn::container::QNBuf;
using qntest::QNHandleProcessTest;
using qntest::bufOf;
using qntest::gbk;
using qntest::bufBytes;
using Bytes = std::vector<uint8_t>;

// Follows a number through a function and back: 21 goes in as a double, 42 comes out followed by a
// text. The same result is then fetched again with `out` and `<<`, which must agree with what exec
// delivered.
TEST_F(QNHandleProcessTest, ExecPassesParametersAndReturnsData) {
    // f doubles the number it is given and returns it with a text.
    env.write("f.qns", R"(
        v r
        v in
        v x
        v two n 2
        v out
        v word s "done"
        o bufGetScriptData in
        o bufReadDouble x in
        o *= x two
        o bufCreate out
        o pack r out x word
        o return r out
        o trace r word
    )");
    env.write("main.qns", R"(
        v r
        v f
        v g
        v url s "f.qns"
        v p
        v rt
        v rt2
        v x n 21
        v back
        v y
        v done
        o func f url
        o func g url
        o bufCreate p
        o bufCreate rt
        o bufCreate rt2
        o bufWriteDouble r p x
        o exec done f p rt
        o bufReadDouble y rt
        o out back f rt2
        o << back rt2 f
    )");
    auto s = env.load("main.qns");
    EXPECT_EQ(s->run(0), 0u);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_TRUE(traces().empty());  // return ends the function at once
    // Asking twice for the same file within one script gives the same instance, not a second one.
    EXPECT_EQ(s->getVar("f")->toHandle(), s->getVar("g")->toHandle());
    auto other = env.load("main.qns");  // another script gets its own instance
    other->run(0);
    EXPECT_NE(other->getVar("f")->toHandle(), s->getVar("f")->toHandle());
    // A finished exec gives the function's own handle as its result.
    EXPECT_EQ(s->getVar("done")->toHandle(), s->getVar("f")->toHandle());
    EXPECT_EQ(s->getVar("y")->toNumber(), 42);
    QNBuf& rt2 = bufOf(*s, "rt2");
    // 8 bytes for the double, 4 for the text's length and 5 for "done" with its closing zero.
    // `rt2` was handed to both `out` and `<<` and still has 17 bytes rather than 34, so the result
    // replaces the content instead of being added to it.
    EXPECT_EQ(rt2.size(), 8u + 4u + 5u);
    // The position is back at the start, ready for reading.
    EXPECT_EQ(rt2.getPos(), 0u);
    EXPECT_EQ(s->getVar("back")->toHandle(), &rt2);
    // `rt` has already been read past its first 8 bytes, so this compares whole contents, whatever
    // the position.
    EXPECT_EQ(bufBytes(rt2), bufBytes(bufOf(*s, "rt")));
}

// The function returns its input unchanged, so the returned bytes are exactly how the call encoded
// its arguments. Unlike exec, a call by name does not run the function in the same frame.
TEST_F(QNHandleProcessTest, CallingTheHandleByNameEncodesTheArgumentsAndTakesAFrame) {
    env.write("f.qns", "v r\nv in\no bufGetScriptData in\no return r in");
    env.write("main.qns", R"(
        v r
        v f
        v url s "f.qns"
        v one n 1
        v ab s "ab"
        v none
        v rt
        v w s "after"
        o func f url
        o bufCreate rt
        o f r one ab none rt
        o << rt rt f
        o trace r w
        o wait r
    )");
    env.frame.runScript("main.qns", nullptr);
    QNScript* s = env.frame.getRunScript();
    ASSERT_NE(s, nullptr);
    env.frame.frames(1);
    EXPECT_TRUE(traces().empty());
    // Positions count from 0: func is 0, bufCreate is 1, and the script is still on the call at 2.
    EXPECT_EQ(s->getOrderPos(), 2u);
    QNBuf& rt = bufOf(*s, "rt");
    // The buffer is passed as an argument as well, so its identity is part of the expected bytes.
    const uint32_t rtId = rt.getId();
    env.frame.frames(1);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(traces(), (std::vector<std::string>{"after"}));
    // The number 1 as a little-endian double, then the length 3 and "ab" with its closing zero, 15
    // bytes in all. The untyped argument adds nothing, so the buffer's 4-byte identity follows
    // directly at offset 15 and makes 19. The final wait in the main script keeps it, and with it
    // this buffer, alive for the comparison.
    Bytes expected = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 3, 0, 0, 0, 'a', 'b', 0};
    expected.resize(19);
    std::memcpy(expected.data() + 15, &rtId, 4);
    EXPECT_EQ(bufBytes(rt), expected);
}

// A wait inside a function holds up its caller as well. The function is called twice to show that
// the second call starts it from the top again.
TEST_F(QNHandleProcessTest, AWaitingFunctionKeepsItsCallerWaiting) {
    env.write("f.qns", R"(
        v r
        v a s "f before"
        v b s "f after"
        o trace r a
        o wait r
        o trace r b
    )");
    env.write("main.qns", R"(
        v r
        v f
        v url s "f.qns"
        v w s "caller"
        o func f url
        o exec r f
        o trace r w
        o exec r f
        o trace r w
    )");
    env.frame.runScript("main.qns", nullptr);
    QNScript* s = env.frame.getRunScript();
    env.frame.frames(1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"f before"}));
    // While the function is still waiting, the result of this first exec is an empty handle, which
    // a script can tell from the finished function's handle.
    EXPECT_EQ(s->getVar("r")->getType(), QNVar::kHandle);
    EXPECT_EQ(s->getVar("r")->toHandle(), nullptr);
    env.frame.frames(1);
    // This one frame finishes the first call, lets the caller trace and starts the second call,
    // which stops at the wait again.
    EXPECT_EQ(traces(), (std::vector<std::string>{"f before", "f after", "caller", "f before"}));
    EXPECT_EQ(s->getVar("r")->toHandle(), s->getVar("f")->toHandle());
    env.frame.frames(1);
    EXPECT_EQ(traces().back(), "caller");
    EXPECT_TRUE(errors().empty());
}

// The failing order is retried inside the function, once per frame. The caller's exec adds no
// report of its own, so three frames give exactly three errors, and the script goes on running.
TEST_F(QNHandleProcessTest, AnErrorInsideAFunctionIsItsOwnAndRetriedEachFrame) {
    env.write("f.qns", "v r\no fail r");
    env.write("main.qns", "v r\nv f\nv url s \"f.qns\"\no func f url\no exec r f");
    env.frame.runScript("main.qns", nullptr);
    env.frame.frames(3);
    ASSERT_EQ(errors().size(), 3u);
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(errors()[0].rfind("f.qns api fail()", 0), 0u) << errors()[0];
    EXPECT_TRUE(env.frame.isScriptRunning());
}

TEST_F(QNHandleProcessTest, FunctionHandlesAreValidDownTheChainOnly) {
    // main makes a and b; a may call its sibling b (valid through main), but
    // not itself, nor main's caller chain; b's own function is invisible to main.
    env.write("b.qns", R"(
        v r
        v c
        v url s "c.qns"
        v out
        o func c url
        o bufCreate out
        o bufWriteHandle r out c
        o return r out
    )");
    env.write("c.qns", "v r");
    env.write("a.qns", R"(
        v r
        v in
        v self
        v sib
        v e
        o bufGetScriptData in
        o bufReadHandle self in
        o bufReadHandle sib in
        o exec r sib
        o try r
        o exec r self
        o catch r
        o error e
        o trace r e
    )");
    env.write("main.qns", R"(
        v r
        v a
        v b
        v c
        v p
        v rt
        v zero n 0
        v ua s "a.qns"
        v ub s "b.qns"
        o func a ua
        o func b ub
        o bufCreate p
        o bufCreate rt
        o bufWriteHandle r p a
        o bufWriteHandle r p b
        o exec r a p
        o << rt rt b
        o bufReadHandle c rt
        o exec r c
    )");
    auto s = env.load("main.qns");
    s->run(0);  // up to the caught error inside a, which ends a's turn
    // The second run resumes `a` at its catch, which traces the error and ends. The main script
    // then copies the result of `b`, takes the handle of `c` from it and tries to call it.
    s->run(0);
    ASSERT_EQ(traces().size(), 1u);
    EXPECT_NE(traces()[0].find(gbk("同一个脚本函数实例不能被递归调用")), std::string::npos);
    EXPECT_NE(traces()[0].find("a.qns api exec()"), std::string::npos);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("main.qns", "exec", gbk("无效脚本函数句柄"), "r=exec(c);"));
    // The handle itself is a live one. The call was refused because `c` was made by `b`, not by
    // the main script or a caller above it.
    EXPECT_NE(s->getVar("c")->toHandle(), nullptr);
}

TEST_F(QNHandleProcessTest, MutualAndEndlessRecursionAreRefusedNotFollowed) {
    // a and b call each other through their caller's instances; n.qns makes
    // a new instance of itself at every level.
    // x.qns calls the first handle it is given with the two swapped.
    const char* x = R"(
        v r
        v in
        v first
        v second
        v p
        o bufGetScriptData in
        o bufReadHandle first in
        o bufReadHandle second in
        o bufCreate p
        o bufWriteHandle r p second
        o bufWriteHandle r p first
        o exec r first p
    )";
    env.write("a.qns", x);
    env.write("b.qns", x);
    env.write("n.qns", R"(
        v r
        v me
        v url s "n.qns"
        o func me url
        o exec r me
    )");
    env.write("main.qns", R"(
        v r
        v a
        v b
        v p
        v ua s "a.qns"
        v ub s "b.qns"
        o func a ua
        o func b ub
        o bufCreate p
        o bufWriteHandle r p b
        o bufWriteHandle r p a
        o exec r a p
    )");
    auto s = env.load("main.qns");
    // The main script passes (b, a) to `a`, which calls `b` with the pair swapped to (a, b). `b`
    // then tries to call `a`, which is still in its own call, so the report comes from `b`.
    EXPECT_EQ(s->run(0), 1u);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].rfind("b.qns api exec() " + gbk("同一个脚本函数实例不能被递归调用"), 0), 0u)
        << errors()[0];

    // Each level makes a fresh instance, so the check for a repeated instance never applies and
    // the limit on depth has to stop it. Only the deepest level reports.
    errors().clear();
    env.write("deep.qns", "v r\nv f\nv url s \"n.qns\"\no func f url\no exec r f");
    auto deep = env.load("deep.qns");
    EXPECT_EQ(deep->run(0), 1u);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].rfind("n.qns api exec() " + gbk("脚本函数调用层数过深"), 0), 0u) << errors()[0];
}

// A function owns what it creates during a call, and that lasts until it is called again. The
// caller may therefore use returned handles after the call, but not after the next one.
TEST_F(QNHandleProcessTest, FunctionsMadeByAFunctionDieWhenItIsCalledAgain) {
    env.write("maker.qns", R"(
        v r
        v g
        v url s "g.qns"
        v out
        o func g url
        o bufCreate out
        o bufWriteHandle r out g
        o bufWriteHandle r out out
        o return r out
    )");
    env.write("g.qns", "v r");
    env.write("main.qns", R"(
        v r
        v m
        v url s "maker.qns"
        v p
        v rt1
        v rt2
        o func m url
        o bufCreate p
        o bufCreate rt1
        o bufCreate rt2
        o exec r m p rt1
        o exec r m p rt2
    )");
    auto s = env.load("main.qns");
    EXPECT_EQ(s->run(0), 0u);
    ASSERT_TRUE(errors().empty()) << errors()[0];
    // Both calls returned the maker's function and its temporary buffer; the
    // second call deleted those of the first.
    auto alive = [](QNBuf& rt) {
        // Looks the objects up by identity and touches no pointer, so it also works for objects
        // that are gone. Each read moves the buffer's position, so this can be used once per
        // buffer.
        uint32_t g = 0, temp = 0;
        EXPECT_TRUE(rt.readUint32(g) && rt.readUint32(temp));
        return std::make_pair(qn::QNObjectRegistry::find(g) != nullptr, qn::QNObjectRegistry::find(temp) != nullptr);
    };
    EXPECT_EQ(alive(bufOf(*s, "rt1")), std::make_pair(false, false));
    EXPECT_EQ(alive(bufOf(*s, "rt2")), std::make_pair(true, true));
}

// The main script is started as a process here. The value its function stores with pSet goes into
// that same process, where the caller finds it with pGet.
TEST_F(QNHandleProcessTest, FunctionsShareTheirCallersProcess) {
    env.write("f.qns", R"(
        v r
        v k s "k"
        v v s "from f"
        o pSet r k v
    )");
    env.write("main.qns", R"(
        v r
        v f
        v url s "f.qns"
        v got
        v k s "k"
        o func f url
        o exec r f
        o pGet got k
        o trace r got
    )");
    env.frame.createProcess("main.qns", nullptr);
    env.frame.frames(1);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(traces(), (std::vector<std::string>{"from f"}));
}

// One script contains a faulty call for every report, in the order of the table below. The
// variable `h` has a live handle that is neither a buffer nor a function, so it fails in whichever
// place it is used.
TEST_F(QNHandleProcessTest, FunctionOrderReports) {
    env.write("f.qns", "v r");
    env.write("main.qns", R"(
        v r
        v f
        v h
        v b
        v missing s "missing.qns"
        v url s "f.qns"
        o handle h
        o bufCreate b
        o func f url
        o func r missing
        o exec r h
        o exec r f h
        o exec r f b h
        o out r h b
        o out r f h
        o return r h
        o << r h f
        o << r b h
    )");
    auto s = env.load("main.qns");
    const std::string url = "main.qns";
    std::string loadFailed = gbk("错误：加载 %s 失败");
    // Puts the file name in by hand where the library would format it in.
    loadFailed.replace(loadFailed.find("%s"), 2, "missing.qns");
    struct Case {
        const char* order;
        std::string text;
        const char* call;
        bool advances;
    };
    // `advances` tells whether the script moves on by itself after the report. A func whose file
    // is missing does, while the other orders stay where they are and would fail again in each
    // run.
    const Case cases[] = {
        {"func", loadFailed, "r=func(missing);", true},
        {"exec", gbk("无效脚本函数句柄"), "r=exec(h);", false},
        {"exec", gbk("无效参数buf"), "r=exec(f,h);", false},
        {"exec", gbk("无效返回buf"), "r=exec(f,b,h);", false},
        {"out", gbk("无效脚本函数句柄"), "r=out(h,b);", false},
        {"out", gbk("无效返回buf"), "r=out(f,h);", false},
        {"return", gbk("无效返回buf"), "r=return(h);", false},
        {"<<", gbk("无效buf"), "r=<<(h,f);", false},
        {"<<", gbk("无效脚本函数句柄"), "r=<<(b,h);", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        errors().clear();
        const uint32_t at = s->getOrderPos();
        s->run(0);
        // The first run reports twice, since func moves on and the exec behind it fails as well.
        // That exec fails again in the next round, which is why only the first error of each run
        // is compared.
        ASSERT_FALSE(errors().empty());
        EXPECT_EQ(errors()[0].rfind(report(url, c.order, c.text, c.call), 0), 0u) << errors()[0];
        if (!c.advances) {
            EXPECT_EQ(s->getOrderPos(), at);
            // Skips the faulty order, as the script would otherwise never reach the next case.
            s->nextOrder();
        }
    }
}

TEST_F(QNHandleProcessTest, AnUnloadableFunctionIsKeptAndEndsAtOnce) {
    env.write("main.qns", R"(
        v r
        v f
        v g
        v missing s "missing.qns"
        v done
        o func f missing
        o func g missing
        o exec done f
    )");
    auto s = env.load("main.qns");
    EXPECT_EQ(s->run(0), 0u);
    // Two func orders but one report: the second finds the instance made by the first and does not
    // try the load again.
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_NE(s->getVar("f")->toHandle(), nullptr);
    EXPECT_EQ(s->getVar("f")->toHandle(), s->getVar("g")->toHandle());
    auto other = env.load("main.qns");  // another script gets its own instance
    other->run(0);
    EXPECT_NE(other->getVar("f")->toHandle(), s->getVar("f")->toHandle());
    // Calling the empty function counts as finished immediately, so the result is its handle and
    // the script runs to its end.
    EXPECT_EQ(s->getVar("done")->toHandle(), s->getVar("f")->toHandle());
}

// With no caller to return to, the order still ends the script at once: the trace behind it does
// not run, and the slot is free within the same frame.
TEST_F(QNHandleProcessTest, ReturnStopsARunScript) {
    env.write("main.qns", R"(
        v r
        v b
        v w s "never"
        o bufCreate b
        o return r b
        o trace r w
    )");
    env.frame.runScript("main.qns", nullptr);
    env.frame.frames(1);
    EXPECT_TRUE(traces().empty());
    EXPECT_EQ(env.frame.getRunScript(), nullptr);
}

TEST_F(QNHandleProcessTest, CallsByNameAreCheckedLikeExec) {
    // f calls the handle it is given by name; main first hands it f itself,
    // then calls a buffer handle by name.
    env.write("f.qns", R"(
        v r
        v in
        v self
        o bufGetScriptData in
        o bufReadHandle self in
        o self r
    )");
    env.write("main.qns", R"(
        v r
        v f
        v b
        v url s "f.qns"
        o func f url
        o bufCreate b
        o f r f
        o b r
    )");
    env.frame.runScript("main.qns", nullptr);
    QNScript* s = env.frame.getRunScript();
    // The first frame only sets up the call; the function runs in the second and is refused when
    // it calls itself. The report uses the variable's name, `self`, as the name of the order.
    env.frame.frames(2);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("f.qns", "self", gbk("同一个脚本函数实例不能被递归调用"), "r=self();"));
    // The failing function has not ended: its caller keeps waiting on it.
    EXPECT_EQ(s->getOrderPos(), 2u);
    // Moves the main script past the call it is stuck on, to the one that uses a buffer as a
    // function.
    s->nextOrder();
    errors().clear();
    // One frame is enough for this report, so the handle is checked before the call would start
    // its one-frame delay.
    env.frame.frames(1);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("main.qns", "b", gbk("无效脚本函数句柄"), "r=b();"));
}
