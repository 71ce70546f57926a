// The stage's texts are listed once; a text several libraries report names
// each of them in the list, and each library's texts() holds exactly its own.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stage/HandleEngineFunc.h"
#include "stage/HandleNodeFunc.h"
#include "stage/HandleWebFunc.h"
#include "stage/StageTexts.h"

namespace {

std::vector<std::string> textsOf(const qn::QNHandler& library) {
    std::vector<std::string> out;
    for (const qn::QNText& t : library.texts()) out.push_back(t.utf8);
    return out;
}

TEST(StageTextsTest, EachLibraryListsTheTextsItReports) {
    using namespace qn::texts;
    EXPECT_EQ(textsOf(HandleEngineFunc()), (std::vector<std::string>{kNoStage.utf8, kNoGuideLayer.utf8,
                                                                      kNoLockLayer.utf8, kNotStored.utf8}));
    EXPECT_EQ(textsOf(HandleWebFunc()), (std::vector<std::string>{kNoStage.utf8, kFormBadParams.utf8}));
    const std::vector<std::string> node = textsOf(HandleNodeFunc());
    EXPECT_EQ(node.size(), 19u);
    for (const qn::QNText& t : {kNodeMissing, kNoStage, kNodeTooDeep, kNotWidget, kInputFlagError})
        EXPECT_EQ(std::count(node.begin(), node.end(), std::string(t.utf8)), 1) << t.meaning;
    // The engine's and the web library's own texts are not the node library's.
    EXPECT_EQ(std::count(node.begin(), node.end(), std::string(kNoGuideLayer.utf8)), 0);
    EXPECT_EQ(std::count(node.begin(), node.end(), std::string(kFormBadParams.utf8)), 0);
}

}  // namespace
