// Every Chinese text of the system is stored as GBK bytes beside its readable
// UTF-8 form. Decoding each stored text and comparing it with its readable
// form catches a text edited on one side only.

#include <string>

#include <gtest/gtest.h>

#include "app/MyGame.h"
#include "runtime/QNHandler.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"
#include "support/GbkText.h"

using qntest::fromGbk;

namespace {

TEST(LibraryTextsTest, EveryRemarkAndErrorTextDecodesToItsReadableForm) {
    // A script of the game frame carries every library: the core ones and the
    // application's.
    qn::QNScript script(&MyGame::getSingleton());
    ASSERT_FALSE(script.getHandlerList().empty());
    unsigned checked = 0;
    for (const auto& library : script.getHandlerList()) {
        for (const qn::QNOrderEntry& entry : library->orders()) {
            EXPECT_EQ(fromGbk(entry.remark.gbk), entry.remark.utf8) << library->getName() << " " << entry.name;
            ++checked;
        }
        for (const qn::QNText& text : library->texts()) {
            EXPECT_EQ(fromGbk(text.gbk), text.utf8) << library->getName();
            ++checked;
        }
    }
    for (const qn::QNText& text : qn::texts::kAllQNRuntimeTexts) EXPECT_EQ(fromGbk(text.gbk), text.utf8);
    EXPECT_GT(checked, 100u);
}

}  // namespace
