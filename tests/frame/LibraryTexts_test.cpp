// Every Chinese text of the system is stored as GBK bytes beside its readable
// UTF-8 form. Decoding each stored text and comparing it with its readable
// form catches a text edited on one side only.
#include <iconv.h>

#include <string>

#include <gtest/gtest.h>

#include "frame/MyGame.h"
#include "runtime/QNHandler.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"

namespace {

// Strict GBK to UTF-8; a byte sequence that is not GBK gives "<not GBK>".
std::string fromGbk(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    std::string out(bytes.size() * 3 + 1, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) return "<not GBK>";
    out.resize(out.size() - outLeft);
    return out;
}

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
    for (const qn::QNText& text : qn::texts::kAll) EXPECT_EQ(fromGbk(text.gbk), text.utf8);
    EXPECT_GT(checked, 100u);
}

}  // namespace
