/*
 * Checks how a QNLibraryRef finds a script's library by name and type, across resets, later
 * registrations and failed lookups.
 */
#include "runtime/QNOrderKit.h"

#include <memory>

#include <gtest/gtest.h>

#include "runtime/QNScript.h"
#include "support/ProbeLibrary.h"
#include "support/ScriptEnv.h"

using qn::QNLibraryRef;
using qn::QNScript;
using qntest::ProbeLibrary;
using qntest::ScriptEnv;

namespace {

// The script takes ownership, so the returned pointer is only borrowed. The unchecked cast holds
// because the object was just made as a ProbeLibrary.
ProbeLibrary* addProbe(QNScript& s) {
    return static_cast<ProbeLibrary*>(s.regHandler(std::make_unique<ProbeLibrary>(), "Extra"));
}

}  // namespace

TEST(LibraryRefTest, KeepsTheLibraryAcrossResetsAndFollowsALaterRegistration) {
    ScriptEnv env;
    env.write("t.qns", "v r\no step r");
    auto s = env.load("t.qns");
    QNLibraryRef<ProbeLibrary> ref;
    // A failed lookup must not stick: the same ref has to find the library once it is registered
    // below.
    EXPECT_EQ(ref.get(s.get(), "Extra"), nullptr);

    ProbeLibrary* first = addProbe(*s);
    EXPECT_EQ(ref.get(s.get(), "Extra"), first);
    s->reset();
    EXPECT_EQ(ref.get(s.get(), "Extra"), first);

    // The same name is registered again, so a ref that kept returning its earlier pointer would
    // fail here.
    ProbeLibrary* shadow = addProbe(*s);
    EXPECT_EQ(ref.get(s.get(), "Extra"), shadow);
}

TEST(LibraryRefTest, ALibraryOfAnotherKindOrNoScriptGivesNull) {
    ScriptEnv env;
    env.write("t.qns", "v r\no step r");
    auto s = env.load("t.qns");
    QNLibraryRef<ProbeLibrary> ref;
    EXPECT_EQ(ref.get(s.get(), "QNHandleBuf"), nullptr);
    EXPECT_EQ(ref.get(nullptr, "Probe"), nullptr);
    EXPECT_NE(ref.get(s.get(), "Probe"), nullptr);
    EXPECT_EQ(qn::findLibrary<ProbeLibrary>(*s, "QNHandleBuf"), nullptr);
}
