// Lifetimes of arrays and dictionaries across a chain of script functions
// and a process: temporaries belong to the script that made them, p objects
// to the top of the chain, g objects to the global store.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/QNGlobal.h"
#include "container/QNHandleArr.h"
#include "container/QNHandleDict.h"
#include "frame/QNGameFrame.h"
#include "frame/QNProcess.h"
#include "runtime/QNBuf.h"
#include "runtime/QNObject.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/ScriptEnv.h"

using qn::QNHandleArr;
using qn::QNHandleDict;
using qn::QNObjectRegistry;
using qn::QNScript;

namespace {

// A function that makes one container of each lifetime and kind, fills the
// process array, checks the global array it is given and returns all six
// handles; then calls a nested function that does the same one level down.
const char* kMake = R"(
    v r
    v in
    v out
    v ga
    v size
    v t
    v p
    v g
    v td
    v pd
    v gd
    v x s "x"
    o bufGetScriptData in
    o bufReadHandle ga in
    o arrSize size ga
    o arrCreate t
    o pArrCreate p
    o gArrCreate g
    o arrPush r p x
    o dictCreate td
    o pDictCreate pd
    o gDictCreate gd
    o bufCreate out
    o pack r out t p g td pd gd
    o return r out
)";

// The caller: gets the handles from one call of kMake through a middle
// function (so the chain is three scripts deep), keeps them, calls again.
const char* kMiddle = R"(
    v r
    v f
    v url s "test/make.qns"
    v in
    v rt
    o bufGetScriptData in
    o func f url
    o bufCreate rt
    o exec r f in rt
    o return r rt
)";

const char* kMain = R"(
    v r
    v f
    v url s "test/middle.qns"
    v params
    v rt
    v rt2
    v ga
    v t
    v p
    v g
    v td
    v pd
    v gd
    v psize n -1
    v psize2 n -1
    v gsize n -1
    v e
    o gArrCreate ga
    o func f url
    o bufCreate params
    o pack r params ga
    o bufCreate rt
    o bufCreate rt2
    o exec r f params rt
    o bufReadHandle t rt
    o bufReadHandle p rt
    o bufReadHandle g rt
    o bufReadHandle td rt
    o bufReadHandle pd rt
    o bufReadHandle gd rt
    o try r
    o arrSize r t
    o catch r
    o error e
    o exec r f params rt2
    o arrSize psize p
    o dictSize psize2 pd
    o arrSize gsize g
)";

}  // namespace

TEST(ContainerLifetimeTest, AcrossAChainOfScriptFunctions) {
    qntest::ScriptEnv env;
    env.write("test/make.qns", kMake);
    env.write("test/middle.qns", kMiddle);
    env.write("test/main.qns", kMain);
    auto s = env.load("test/main.qns");
    // A caught error ends the turn; the script goes on at the next.
    for (int turn = 0; turn < 5 && s->isRunning(); ++turn) s->run(0);
    ASSERT_FALSE(s->isRunning());

    // The function's temporary array is not the caller's to use.
    EXPECT_TRUE(env.frame.errors.empty()) << env.frame.errors[0];
    const std::string caught = s->getVar("e")->toString();
    EXPECT_NE(caught.find("api arrSize() "), std::string::npos) << caught;
    EXPECT_NE(caught.find("r=arrSize(t);"), std::string::npos) << caught;

    // The process objects of the deepest function belong to the top script,
    // and survive the functions being called again.
    EXPECT_EQ(s->getVar("psize")->toNumber(), 1);
    EXPECT_EQ(s->getVar("psize2")->toNumber(), 0);
    EXPECT_EQ(s->getVar("gsize")->toNumber(), 0);
    auto* arrs = static_cast<QNHandleArr*>(s->getHandler("QNHandleArr"));
    auto* dicts = static_cast<QNHandleDict*>(s->getHandler("QNHandleDict"));
    EXPECT_FALSE(dicts->checkDict(s->getVar("td")->toHandle()));
    EXPECT_TRUE(dicts->checkDict(s->getVar("gd")->toHandle()));
    // The temporaries of the first call were destroyed when the function
    // ran again: their identities (the first four bytes returned) are gone.
    auto* rt = static_cast<qn::container::QNBuf*>(s->getVar("rt")->toHandle());
    uint32_t tId = 0;
    ASSERT_TRUE(rt->setPos(0));
    ASSERT_TRUE(rt->readUint32(tId));
    EXPECT_EQ(QNObjectRegistry::find(tId), nullptr);

    // Resetting the top script frees the process objects, never the global
    // ones.
    const uint32_t pId = s->getVar("p")->toHandle()->getId();
    const uint32_t pdId = s->getVar("pd")->toHandle()->getId();
    qn::QNObject* g = s->getVar("g")->toHandle();
    s.reset();
    EXPECT_EQ(QNObjectRegistry::find(pId), nullptr);
    EXPECT_EQ(QNObjectRegistry::find(pdId), nullptr);
    EXPECT_TRUE(qn::QNGlobal::getSingleton().checkArr(g));
    EXPECT_TRUE(arrs != nullptr);
}

TEST(ContainerLifetimeTest, ProcessObjectsDieWithTheProcess) {
    qntest::ScriptEnv env;
    env.write("test/make.qns", kMake);
    env.write("test/proc.qns", R"(
        v r
        v f
        v url s "test/make.qns"
        v params
        v rt
        v ga
        v t
        v p
        v key s "gtest.lifetime.p"
        o gArrCreate ga
        o func f url
        o bufCreate params
        o pack r params ga
        o bufCreate rt
        o exec r f params rt
        o bufReadHandle t rt
        o bufReadHandle p rt
        o gSet r key p
        o wait r
        o wait r
    )");
    qn::QNProcess* proc = env.frame.createProcess("test/proc.qns", nullptr);
    ASSERT_NE(proc, nullptr);
    env.frame.frames(1);
    ASSERT_TRUE(env.frame.errors.empty()) << env.frame.errors[0];
    qn::QNVar* stored = qn::QNGlobal::getSingleton().getValues().get(std::string("gtest.lifetime.p"));
    ASSERT_NE(stored, nullptr);
    const uint32_t pId = stored->toHandle()->getId();
    EXPECT_NE(QNObjectRegistry::find(pId), nullptr);
    env.frame.destroyProcess(proc);
    env.frame.frames(2);  // the release pass
    EXPECT_EQ(QNObjectRegistry::find(pId), nullptr);
    qn::QNGlobal::getSingleton().getValues().remove(std::string("gtest.lifetime.p"));
}
