#include "runtime/QNScript.h"

#include <sys/resource.h>

#include <cstdio>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "container/QNGlobal.h"
#include "runtime/QNVar.h"
#include "runtime/QNXmlMgr.h"
#include "support/MidCode.h"
#include "support/ProbeLibrary.h"
#include "support/ScriptEnv.h"

using qn::QNScript;
using qn::QNVar;
using qntest::ProbeLibrary;
using qntest::ScriptEnv;

namespace {

// A script from env.load already has a library named "Probe". This adds another, which takes over
// the orders because the later registration wins, so the counts to read are those of the returned
// object. The script owns it: don't delete the pointer or use it after the script is gone.
ProbeLibrary* probe(QNScript& s) {
    return static_cast<ProbeLibrary*>(s.regHandler(std::make_unique<ProbeLibrary>(), "Probe"));
}

}  // namespace

TEST(MidCodeLoaderTest, VariablesTakeTheirDeclaredValues) {
    ScriptEnv env;
    // Text values need their quotes, and "one" has none, so it ends up empty. "u" has no type, so
    // its text is not taken and it stays kNone. In "ent" the entities are decoded and the spaces
    // inside the quotes are kept.
    env.writeXml("t.qns",
                 "<s><v n=\"w\" t=\"s\">\"word\"</v><v n=\"one\" t=\"s\">x</v><v n=\"num\" t=\"n\">12.5</v>"
                 "<v n=\"u\">\"text\"</v><v n=\"ent\" t=\"s\">\" a&amp;b&#65; \"</v><v n=\"e\" t=\"s\"/>"
                 "<v n=\"z\" t=\"n\"/><v n=\"w\" t=\"n\">7</v></s>");
    auto s = env.load("t.qns");
    EXPECT_EQ(s->getVar("one")->toString(), "");
    EXPECT_EQ(s->getVar("num")->toNumber(), 12.5);
    EXPECT_EQ(s->getVar("u")->getType(), QNVar::kNone);
    EXPECT_EQ(s->getVar("ent")->toString(), " a&bA ");
    EXPECT_EQ(s->getVar("e")->toString(), "");
    EXPECT_EQ(s->getVar("z")->toNumber(), 0);
    // A later declaration of the same name replaces the earlier one.
    EXPECT_EQ(s->getVar("w")->getType(), QNVar::kNumber);
    EXPECT_EQ(s->getVar("w")->toNumber(), 7);
    EXPECT_EQ(s->getOrderCount(), 0u);
}

TEST(MidCodeLoaderTest, OrdersKeepNamesAndResolvedVariables) {
    ScriptEnv env;
    env.write("t.qns", "v r\nv a n 1\nv b n 2\no + r a b\no end r");
    auto s = env.load("t.qns");
    ASSERT_EQ(s->getOrderCount(), 2u);
    // The order's own name is element 0 of params but is absent from vars, so the two lists are
    // one position apart: "r" is params[1] and vars[0].
    qn::QNOrder* o = s->getCurOrder();
    EXPECT_EQ(o->params, (std::vector<std::string>{"+", "r", "a", "b"}));
    EXPECT_EQ(std::vector<QNVar*>(o->vars.begin(), o->vars.end()),
              (std::vector<QNVar*>{s->getVar("r"), s->getVar("a"), s->getVar("b")}));
    // getParam counts through the three variables, so 3 is one past the last and gives null,
    // although params[3] exists.
    EXPECT_EQ(o->getParam(3), nullptr);
    s->nextOrder();
    EXPECT_EQ(s->getCurOrder()->params.size(), 2u);
}

// Each row breaks one rule of the document format. Only a reference to an undeclared variable is
// reported to the frame; the other failures show solely in the false result of loadMidCode.
TEST(MidCodeLoaderTest, MalformedDocumentsFailToLoad) {
    struct Row {
        const char* xml;
        bool reportsMissingVar;
    } rows[] = {
        {"", false},
        {"<s><v n=\"a\"></s>", false},                        // not well-formed
        {"<?xml version=\"1.0\"?>", false},                   // no root
        {"<s><v t=\"n\">1</v></s>", false},                   // v without n
        {"<s><v n=\"r\"/><o><o>r</o></o></s>", false},        // o without n
        {"<s><v n=\"r\"/><o n=\"end\"/></s>", false},         // no inner o
        {"<s><v n=\"r\"/><o n=\"end\"><o/></o></s>", false},  // inner o without text
        {"<s><v n=\"r\"/><o n=\"end\"><o>r</o><i/></o></s>", false},
        {"<s><v n=\"r\"/><o n=\"end\"><o>r</o><i>ghost</i></o></s>", true},
        // Failures after some orders were built.
        {"<s><v n=\"r\"/><o n=\"try\"><o>r</o></o><o n=\"end\"/></s>", false},
        {"<s><v n=\"r\"/><o n=\"try\"><o>ghost</o></o><o n=\"try\"><o>r</o></o></s>", true},
    };
    for (const Row& r : rows) {
        // A new environment for each row keeps the error count of one row out of the next.
        ScriptEnv env;
        env.writeXml("bad.qns", r.xml);
        QNScript s(&env.frame);
        s.setUrl("bad.qns");
        EXPECT_FALSE(s.loadMidCode()) << r.xml;
        EXPECT_FALSE(s.isRunning());
        EXPECT_EQ(s.run(0), 0u);
        // A script kept after a failed load (a script function) is restarted
        // by its caller: it holds no half-built orders and ends at once.
        s.quickReset();
        EXPECT_EQ(s.run(0), 0u) << r.xml;
        if (r.reportsMissingVar) {
            ASSERT_EQ(env.frame.errors.size(), 1u);
            EXPECT_EQ(env.frame.errors[0], "bad.qns:var ghost not exist");
        } else {
            EXPECT_TRUE(env.frame.errors.empty()) << r.xml;
        }
    }
    ScriptEnv env;
    QNScript missing(&env.frame);
    missing.setUrl("nowhere.qns");
    EXPECT_FALSE(missing.loadMidCode());
}

TEST(MidCodeLoaderTest, DocumentsAreReadOnceUntilCleared) {
    ScriptEnv env;
    env.write("t.qns", "v r\no step r");
    auto first = env.load("t.qns");
    // The file on disk now has two orders, yet the next load still sees one: the document is kept
    // by the QNXmlMgr singleton, and changes on disk go unnoticed until clear().
    env.temp.writeFile("t.qns.xml", qntest::assemble("v r\no step r\no step r"));
    auto second = env.load("t.qns");
    EXPECT_EQ(second->getOrderCount(), 1u);
    qn::QNXmlMgr::getSingleton().clear();
    auto third = env.load("t.qns");
    EXPECT_EQ(third->getOrderCount(), 2u);
}

TEST(ScriptRunTest, BudgetCountsOrders) {
    ScriptEnv env;
    env.write("t.qns", "v r\no step r\no step r\no step r\no step r\no step r");
    auto s = env.load("t.qns");
    ProbeLibrary* p = probe(*s);
    // Five orders with a budget of 3: the first run does three and returns 1, the second does the
    // remaining two and returns 0. A budget of 0, used below, means no limit.
    EXPECT_EQ(s->run(3), 1u);
    EXPECT_EQ(p->steps, 3);
    EXPECT_EQ(s->run(3), 0u);
    EXPECT_EQ(p->steps, 5);
    EXPECT_FALSE(s->isRunning());

    auto unlimited = env.load("t.qns");
    ProbeLibrary* q = probe(*unlimited);
    EXPECT_EQ(unlimited->run(0), 0u);
    EXPECT_EQ(q->steps, 5);

    env.write("empty.qns", "v r");
    // With no orders there is nothing left after loading, so even a budget of 1 returns 0.
    EXPECT_EQ(env.load("empty.qns")->run(1), 0u);
}

TEST(ScriptRunTest, WaitingOrderReentersNextRun) {
    ScriptEnv env;
    env.write("t.qns", "v r\no step r\no wait r\no step r");
    auto s = env.load("t.qns");
    ProbeLibrary* p = probe(*s);
    // The order holds the script for two runs. The first run does one step and stops at the wait,
    // the second stops there again, and the third passes it and does the last step. A waiting
    // order ends the run even without a budget, otherwise run(0) would not return.
    p->waits = 2;
    EXPECT_EQ(s->run(0), 1u);
    EXPECT_EQ(p->steps, 1);
    EXPECT_EQ(s->run(0), 1u);
    EXPECT_EQ(s->run(0), 0u);
    EXPECT_EQ(p->steps, 2);
}

TEST(ScriptRunTest, UnknownOrdersAndRaisedErrorsAreReportedEachRun) {
    ScriptEnv env;
    env.write("t.qns", "v r\nv n n 1\no n r\n");
    auto s = env.load("t.qns");
    probe(*s);
    // An order that fails does not move the position on, so the next run meets it again and
    // reports it again, which gives two equal texts.
    EXPECT_EQ(s->run(0), 1u);
    EXPECT_EQ(s->run(0), 1u);
    EXPECT_EQ(env.frame.errors, (std::vector<std::string>(2, "t.qns api n() not reg")));

    env.frame.errors.clear();
    // setH makes h a handle and raise then reads it as a number. The conversion error is caught by
    // the run loop, which adds the script, the order and the text of the call to the report.
    env.write("h.qns", "v r\nv h\no setH h\no raise r h\n");
    auto h = env.load("h.qns");
    probe(*h);
    EXPECT_EQ(h->run(0), 1u);
    ASSERT_EQ(env.frame.errors.size(), 1u);
    EXPECT_EQ(env.frame.errors[0], "h.qns api raise() error:handler type to number type fail    r=raise(h);");
}

TEST(ScriptRunTest, AnOrderThatRunsOutOfMemoryIsReportedAndTheGameGoesOn) {
    // A failed allocation, and a string or vector asked for more than its
    // size type allows (on 32-bit ARM a string stops near 1 GiB, well before
    // the allocator would say no): both are out of memory for the script.
    for (const std::string order : {"exhaust", "overlong"}) {
        ScriptEnv env;
        env.write("m.qns", "v r\no " + order + " r\no step r\n");
        auto s = env.load("m.qns");
        EXPECT_EQ(s->run(0), 1u);
        EXPECT_EQ(s->run(0), 1u);
        EXPECT_EQ(env.frame.errors,
                  (std::vector<std::string>(2, "m.qns api " + order + "() error:out of memory    r=" + order + "();")));
        EXPECT_EQ(s->getOrderPos(), 0u);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QN_ADDRESS_SPACE_LIMIT_WORKS 0  // the sanitizers reserve vast address ranges
#else
#define QN_ADDRESS_SPACE_LIMIT_WORKS 1
#endif

TEST(ScriptRunTest, RunningOutOfAllMemoryIsStillReported) {
    if (!QN_ADDRESS_SPACE_LIMIT_WORKS) GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";
#ifdef QN_TEST_EMULATED
    GTEST_SKIP() << "qemu-user keeps an address-space limit to itself (it would bound the emulator)";
#endif
    ScriptEnv env;
    // A buffer that grows until nothing is left, a block at a time, so that
    // the report itself finds no free memory either.
    env.write("m.qns", R"(
        v r
        v b
        v t s "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
        v n n 64
        v loop n 1
        o bufCreate b
        o bufWriteString r b t n
        o goto r loop
    )");
    auto s = env.load("m.qns");
    auto fillMemory = [&] {
        // The memory of the process as it is now, and 64 MB more.
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        rlimit limit{now + (64u << 20), now + (64u << 20)};
        setrlimit(RLIMIT_AS, &limit);
        s->run(0);
        const bool reported = !env.frame.errors.empty() &&
                              env.frame.errors.back().find("m.qns api bufWriteString() error:out of memory") == 0;
        std::fprintf(stderr, reported ? "reported\n" : "not reported\n");
        _exit(reported ? 0 : 1);
    };
    EXPECT_EXIT(fillMemory(), testing::ExitedWithCode(0), "^reported");
}

TEST(ScriptRunTest, TryCatchesLibraryErrorsOnly) {
    ScriptEnv env;
    // A library error inside try jumps to the next catch at the next run.
    env.write("t.qns", "v r\no step r\no fail r\no step r\no catch r\no step r");
    auto s = env.load("t.qns");
    ProbeLibrary* p = probe(*s);
    // Opens the try directly instead of through an order, so the positions in the script count
    // only the orders listed.
    s->startTry();
    EXPECT_EQ(s->run(0), 1u);
    EXPECT_TRUE(env.frame.errors.empty());
    EXPECT_EQ(s->catchError(), "t.qns api fail() probe failed    r=fail();");
    // Positions start at 0: step, fail, step, catch. The failure at 1 therefore skips the step at
    // 2 and lands on 3.
    EXPECT_EQ(s->getOrderPos(), 3u);

    // Without a later catch the report reaches the frame.
    env.write("n.qns", "v r\no fail r");
    auto n = env.load("n.qns");
    probe(*n);
    n->startTry();
    n->run(0);
    EXPECT_EQ(env.frame.errors.size(), 1u);
    (void)p;

    // A conversion failure is the interpreter's report, never the catch's.
    env.frame.errors.clear();
    env.write("h.qns", "v r\nv h\no setH h\no raise r h\no catch r");
    auto h = env.load("h.qns");
    probe(*h);
    h->startTry();
    EXPECT_EQ(h->run(0), 1u);
    ASSERT_EQ(env.frame.errors.size(), 1u);
    EXPECT_NE(env.frame.errors[0].find("error:handler type to number type fail"), std::string::npos);
    // The script stays on raise at position 1 although a catch follows at 2.
    EXPECT_EQ(h->getOrderPos(), 1u);
    EXPECT_EQ(h->catchError(), "");
}

namespace {

// Registers "step" again, without a remark, to shadow the probe's.
class ShadowLibrary : public qn::QNHandler {
public:
    // Only declared here, because the table it returns takes the address of step and has to follow
    // the class.
    qn::QNOrderTable orders() const override;
    bool step(QNScript* s, qn::QNOrder*) {
        ++steps;
        // An order moves the script on by itself; without this call the position would stay here.
        s->nextOrder();
        return true;
    }
    int steps = 0;
};

const qn::QNOrderEntry kShadowOrders[] = {{"step", qn::orderMethod(&ShadowLibrary::step), {"", ""}}};
qn::QNOrderTable ShadowLibrary::orders() const { return qn::orderTable(kShadowOrders); }

}  // namespace

// Both libraries remain in the list under one name, the newer one last. Name lookup and execution
// go to the newer one, while the remark of "step" still comes from the first, because the second
// registered an empty one.
TEST(OrderRegistryTest, LaterRegistrationWinsAndEmptyRemarksKeepTheEarlierOne) {
    ScriptEnv env;
    env.write("t.qns", "v r\no step r");
    auto s = env.load("t.qns");
    // Fetched before the second registration, since afterwards the name leads to the shadow.
    qn::QNHandler* first = s->getHandler("Probe");
    auto* shadow = static_cast<ShadowLibrary*>(s->regHandler(std::make_unique<ShadowLibrary>(), "Probe"));
    EXPECT_EQ(s->getHandler("Probe"), shadow);
    EXPECT_EQ(s->getHandlerList().back().get(), shadow);
    EXPECT_EQ(s->getHandlerList().end()[-2].get(), first);
    EXPECT_EQ(s->getOrderFunctionRemark("step"), "step();//count");
    EXPECT_EQ(s->getOrderFunctionRemark("+"), "");
    EXPECT_EQ(s->run(0), 0u);
    EXPECT_EQ(shadow->steps, 1);
    EXPECT_EQ(static_cast<ProbeLibrary*>(first)->steps, 0);
}

// Scripts of one host share the table of their libraries' orders: what one
// script registers itself must stay its own, and must not stop a library it
// registers afterwards from taking the name over.
TEST(OrderRegistryTest, AnOrderOneScriptRegistersStaysItsOwn) {
    ScriptEnv env;
    env.write("t.qns", "v r\no step r");
    auto own = env.load("t.qns");
    auto other = env.load("t.qns");
    probe(*own);
    ProbeLibrary* others = probe(*other);
    ShadowLibrary outside;
    own->regOrderFunction("step", qn::QNOrderFunction{&outside, qn::orderMethod(&ShadowLibrary::step)}, "");
    EXPECT_EQ(own->getOrderFunctionRemark("step"), "step();//count");
    EXPECT_EQ(own->run(0), 0u);
    EXPECT_EQ(outside.steps, 1);
    EXPECT_EQ(other->run(0), 0u);
    EXPECT_EQ(outside.steps, 1);
    EXPECT_EQ(others->steps, 1);

    own->quickReset();
    auto* later = static_cast<ShadowLibrary*>(own->regHandler(std::make_unique<ShadowLibrary>(), "Later"));
    own->reset();
    ASSERT_TRUE(own->loadMidCode());
    EXPECT_EQ(own->run(0), 0u);
    EXPECT_EQ(later->steps, 1);
    EXPECT_EQ(outside.steps, 1);
    EXPECT_EQ(own->getHandler("Later"), later);
    EXPECT_EQ(other->getHandler("Later"), nullptr);
}

TEST(ScriptRunTest, ResetsRestoreDeclaredStateAndBuffers) {
    ScriptEnv env;
    env.write("t.qns", "v x n 5\nv r\no step r");
    auto s = env.load("t.qns");
    ProbeLibrary* p = probe(*s);
    s->getVar("x")->setValue(9.0);
    s->getInBuf().writeUint8(1);
    s->getOutBuf().writeUint8(2);
    s->run(0);
    // The run above went to the end, so this also has to make the script runnable again. x returns
    // from 9 to its declared 5, the output buffer is emptied and the input buffer keeps its byte.
    s->quickReset();
    EXPECT_TRUE(s->isRunning());
    EXPECT_EQ(s->getVar("x")->toNumber(), 5);
    EXPECT_EQ(s->getInBuf().size(), 1u);
    EXPECT_EQ(s->getOutBuf().size(), 0u);
    EXPECT_EQ(p->resets, 1);
}

namespace {
// Notes each of its resets in a log shared with its siblings.
class ResetLog : public qn::QNHandler {
public:
    // Holds a reference to the caller's vector, which has to exist whenever a reset can still
    // happen.
    explicit ResetLog(std::vector<std::string>& l) : log(l) {}
    void reset() override { log.push_back(getName()); }

private:
    std::vector<std::string>& log;
};
}  // namespace

TEST(ScriptRunTest, EveryLibraryWithAResetIsResetEachTimeInItsOrder) {
    // Libraries without a reset of their own sit between them: skipping
    // those must not skip or reorder the others.
    ScriptEnv env;
    env.write("t.qns", "v r\no step r");
    auto s = env.load("t.qns");
    std::vector<std::string> log;
    s->regHandler(std::make_unique<qn::QNHandler>(), "Plain1");
    s->regHandler(std::make_unique<ResetLog>(log), "A");
    s->regHandler(std::make_unique<qn::QNHandler>(), "Plain2");
    s->regHandler(std::make_unique<ResetLog>(log), "B");
    ProbeLibrary* p = probe(*s);
    for (int i = 0; i < 3; ++i) s->quickReset();
    s->regHandler(std::make_unique<ResetLog>(log), "C");
    s->quickReset();
    // Loading again resets the libraries too. Three quick resets give A B each, the one after C
    // was added gives A B C, and this load gives A B C once more; the probe counts 3 + 1 + 1 = 5.
    EXPECT_TRUE(s->loadMidCode());
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "A", "B", "A", "B", "A", "B", "C", "A", "B", "C"}));
    EXPECT_EQ(p->resets, 5);
}

TEST(ScriptRunTest, TraceLinesWhenTheSwitchIsOn) {
    ScriptEnv env;
    env.write("t.qns", "v r");
    qn::QNGlobal::getSingleton().setTraceOn(true);
    env.load("t.qns")->run(0);
    // The switch belongs to a process-wide singleton, so leaving it on would add trace lines to
    // later tests.
    qn::QNGlobal::getSingleton().setTraceOn(false);
    EXPECT_EQ(env.frame.traces2, (std::vector<std::string>{"t.qns begin", "t.qns end"}));
}

TEST(ScriptRunTest, ParentChain) {
    ScriptEnv env;
    env.write("t.qns", "v r");
    auto top = env.load("t.qns");
    auto mid = env.load("t.qns", top.get());
    auto leaf = env.load("t.qns", mid.get());
    // A script without a parent has no top parent script, but a library in that script answers
    // with itself. From the leaf, both lookups pass over the middle script.
    EXPECT_EQ(top->getTopParentScript(), nullptr);
    EXPECT_EQ(leaf->getTopParentScript(), top.get());
    qn::QNHandler* common = leaf->getHandler("QNHandleCommon");
    EXPECT_EQ(common->getTopParent(), top->getHandler("QNHandleCommon"));
    EXPECT_EQ(top->getHandler("QNHandleCommon")->getTopParent(), top->getHandler("QNHandleCommon"));
}

TEST(ScriptRunTest, LongReportsAreShortenedSafely) {
    ScriptEnv env;
    std::string longName(3000, 'x');
    // The 3000-letter name is not a registered order, so the report has to quote it and would far
    // exceed the limit checked below if it were not cut.
    env.write("t.qns", "v r\nv " + longName + " n 1\no " + longName + " r");
    auto s = env.load("t.qns");
    s->run(0);
    ASSERT_EQ(env.frame.errors.size(), 1u);
    EXPECT_LE(env.frame.errors[0].size(), 1023u);
}

// A run without a budget that never waits ends only when the host asks every
// script to stop: between two orders, both in the plain loop and in the
// loop's own paths, and it can be entered again where it stopped.
TEST(ScriptRunTest, AStopRequestEndsAnEndlessRunBetweenTwoOrders) {
    for (bool fast : {true, false}) {
        QNScript::setFastPaths(fast);
        ScriptEnv env;
        env.write("t.qns", "v r\nv i n 0\nv top n 1\nv x\no = x i\no ++ i i\no goto r top\n");
        auto s = env.load("t.qns");
        std::thread asker([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            QNScript::setStopRequested(true);
        });
        EXPECT_EQ(s->run(0), 1u) << fast;
        asker.join();
        const double counted = s->getVar("i")->toNumber();
        EXPECT_GT(counted, 0) << fast;
        // While the request stands, each run stops again after one slice.
        EXPECT_EQ(s->run(0), 1u) << fast;
        EXPECT_GT(s->getVar("i")->toNumber(), counted) << fast;
        QNScript::setStopRequested(false);
        // A run with a budget never looks: it spends its budget as before.
        const double before = s->getVar("i")->toNumber();
        EXPECT_EQ(s->run(300), 1u);
        const double spent = s->getVar("i")->toNumber() - before;
        EXPECT_GT(spent, 0) << fast;
        EXPECT_LE(spent, 300) << fast;
    }
    QNScript::setFastPaths(true);
}
