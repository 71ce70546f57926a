/*
 * Loads UI layouts and scenes from JSON, either the hello example's files or text held in the
 * test, and checks the trees built, the faults reported and the log lines written. The fixture's
 * tests run with their own search paths and log sink, both process-wide and so put back after each
 * test. The tests on plain text get the fault through an error string instead. The last test
 * writes broken and good files to a temporary directory and sets their times by hand, to see when
 * the two readers and the armature manager read a file again.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/assets/ArmatureDataManager.h"
#include "engine/assets/NodeJsonBuilder.h"
#include "engine/assets/SceneReader.h"
#include "engine/assets/UILayoutReader.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/ImageCache.h"
#include "engine/scene/Component.h"
#include "engine/scene/RenderComponent.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TextLabel.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UILayer.h"
#include "support/TempDir.h"
#include "util/QNCharset.h"

using namespace engine;

namespace {

// The hello example on the search path, and the log captured.
class ReaderTest : public ::testing::Test {
protected:
    // The old search paths are read before they are replaced, so that TearDown can put them back.
    // Without QN_SOURCE_DIR the example is looked for from the current directory, as
    // ./examples/hello.
    void SetUp() override {
        const char* root = std::getenv("QN_SOURCE_DIR");
        saved = FileUtils::getInstance().getSearchPaths();
        FileUtils::getInstance().setSearchPaths({std::string(root ? root : ".") + "/examples/hello"});
        // The sink captures this, so it has to be removed before the fixture goes. Each line is
        // copied into a string, because a string_view does not own its text.
        Log::setSink([this](std::string_view line) { log.emplace_back(line); });
    }
    void TearDown() override {
        Log::setSink({});
        FileUtils::getInstance().setSearchPaths(saved);
    }
    // Finds the part anywhere in any line logged since SetUp, so a match may come from an earlier
    // step of the same test.
    bool logged(const std::string& part) const {
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> saved;
    std::vector<std::string> log;
};

TEST_F(ReaderTest, TheExampleLayoutGivesItsWidgetTree) {
    // The converter turns the file's UTF-8 texts into GBK, so the expected strings below go
    // through the same function. The names compared are ASCII, which both encodings write alike.
    WidgetPtr root = UILayoutReader::widgetFromFile("ui/main.json", qn::utf8ToGbk);
    // A null root has to end the test here, since everything below dereferences it; the last log
    // line then tells why the file did not load.
    ASSERT_TRUE(root) << (log.empty() ? "" : log.back());
    EXPECT_EQ(root->getName(), "mainPanel");
    EXPECT_EQ(root->getContentSize(), Size(960, 640));
    // The five are title, startBtn, progress, sound and news. The background sprite is not among
    // them: it is a plain node, not a widget, and is reached through getNodes() below.
    ASSERT_EQ(root->getChildrenCount(), 5u);

    auto title = nodeAs<TextLabel>(root->getChildWidgetByName("title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->getTag(), 2);
    EXPECT_EQ(title->getString(), qn::utf8ToGbk("你好, hello"));
    EXPECT_EQ(title->getColor(), Color3B(255, 230, 120));

    auto button = nodeAs<Button>(root->getChildWidgetByTag(3));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getName(), "startBtn");
    EXPECT_EQ(button->getContentSize(), Size(160, 56)) << "size from the PNG";
    EXPECT_EQ(button->getTitleText(), qn::utf8ToGbk("开始"));
    EXPECT_TRUE(button->isTouchEnabled());

    auto bar = nodeAs<LoadingBar>(root->getChildWidgetByName("progress"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->getPercent(), 40);
    auto box = nodeAs<CheckBox>(root->getChildWidgetByName("sound"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isSelected());

    auto news = nodeAs<ScrollView>(root->getChildWidgetByName("news"));
    ASSERT_TRUE(news);
    EXPECT_EQ(news->getContentSize(), Size(240, 160));
    // The content size is the window and the inner container is what scrolls behind it: 480 high
    // against 160, so a third of it shows at a time.
    EXPECT_EQ(news->getInnerContainerSize(), Size(240, 480));
    ASSERT_EQ(news->getChildrenCount(), 2u);
    // The children listed by the scroll view hang on its inner container, so walking up from one
    // of them meets the container before the scroll view.
    EXPECT_EQ(news->getChildren()[0]->getParent(), news->getInnerContainer().get());
    // None of the five direct children has this name, so the search has to go down the tree,
    // unlike the lookups among direct children above.
    EXPECT_TRUE(root->findWidgetByName("line2"));

    ASSERT_EQ(root->getNodes().size(), 1u);
    auto background = nodeAs<Sprite>(root->getNodeByTag(100));
    ASSERT_TRUE(background);
    EXPECT_EQ(background->getContentSize(), Size(960, 640));
    EXPECT_EQ(background->getLocalZOrder(), -1);
    // An image that could not be read would have left a line here.
    EXPECT_TRUE(log.empty());
}

TEST_F(ReaderTest, TheExampleSceneCarriesItsRenderComponent) {
    NodePtr root = SceneReader::nodeFromFile("scene/forest.json");
    ASSERT_TRUE(root) << (log.empty() ? "" : log.back());
    EXPECT_EQ(root->getName(), "forest");
    ASSERT_EQ(root->getChildrenCount(), 3u) << "two trees and the node of the render component";
    EXPECT_EQ(root->getChildByTag(2)->getScaleX(), 1.5f);
    EXPECT_EQ(root->getChildByTag(1)->getContentSize(), Size(48, 80));

    // The cast gives null both when there is no component of that name and when it has another
    // type, so one check covers both.
    auto* hero = dynamic_cast<RenderComponent*>(root->getComponent("hero"));
    ASSERT_TRUE(hero);
    ASSERT_TRUE(hero->getNode());
    EXPECT_EQ(hero->getNode()->getTag(), 10);
    // The component's node is attached to the node that owns the component, which makes it the
    // third child counted above.
    EXPECT_EQ(hero->getNode()->getParent(), root.get());
    EXPECT_EQ(hero->getNode()->getContentSize(), Size(64, 96));
    Component* spawn = root->getComponent("spawn");
    ASSERT_TRUE(spawn);
    EXPECT_EQ(spawn->getType(), "marker");
    EXPECT_FALSE(dynamic_cast<RenderComponent*>(spawn));

    // The component only names its node: once removed, it shows nothing.
    root->removeChild(hero->getNode().get());
    EXPECT_FALSE(hero->getNode());
}

// Four users ask for two missing files: two sprites and a button share one, the nine-patch sprite
// has the other. Each is still created, and the log gets one line per file, not one per request.
TEST_F(ReaderTest, AMissingImageGivesSizeZeroAndOneLogLine) {
    const std::string text = R"({"type":"scene","root":{"children":[
        {"kind":"Sprite","image":"images/nothing.png"},
        {"kind":"Sprite","image":"images/nothing.png"},
        {"kind":"NinePatchSprite","image":"images/nothing2.png","preferredSize":[30,0]}]}})";
    std::string error;
    NodePtr root = SceneReader::nodeFromText(text, {}, &error);
    ASSERT_TRUE(root) << error;
    EXPECT_EQ(root->getChildren()[0]->getContentSize(), Size(0, 0));
    // A preferred size given in the file holds without the image; the plain sprites have nothing
    // but the image to take a size from, so they get 0 x 0.
    EXPECT_EQ(root->getChildren()[2]->getContentSize(), Size(30, 0));
    auto button = Button::create("images/nothing.png");
    EXPECT_EQ(button->getContentSize(), Size(0, 0));
    EXPECT_TRUE(logged("images/nothing.png"));
    EXPECT_TRUE(logged("images/nothing2.png"));
    EXPECT_EQ(log.size(), 2u) << "one line per missing file";
}

TEST_F(ReaderTest, ANonPngImageIsTreatedAsMissing) {
    // Starts at a size other than zero, so that the check below proves the failed call wrote 0 x 0
    // and did not just leave the argument alone.
    Size size(1, 1);
    EXPECT_FALSE(ImageCache::getInstance().getImageSize("ui/main.json", size));
    EXPECT_EQ(size, Size(0, 0));
    EXPECT_TRUE(logged("ui/main.json"));
}

TEST_F(ReaderTest, MissingFilesGiveNullAndALogLine) {
    EXPECT_FALSE(UILayoutReader::widgetFromFile("ui/absent.json"));
    EXPECT_TRUE(logged("ui/absent.json"));
    EXPECT_FALSE(SceneReader::nodeFromFile("scene/absent.json"));
    EXPECT_TRUE(logged("scene/absent.json"));
    // This file exists and parses, so the refusal comes from its type field and the log line names
    // the type expected, not a missing file.
    EXPECT_FALSE(SceneReader::nodeFromFile("ui/main.json")) << "a layout is not a scene";
    EXPECT_TRUE(logged("type must be \"scene\""));
}

// Each text breaks one rule, and the fault must name it. Faults inside the tree start with the
// path to the node, its indexes counted from zero: in "children":[{},3] the 3 is root/children/1.
// An empty object is a valid node, which is why a root without a kind gets as far as the check of
// its tag.
TEST(Readers, BadLayoutsFailWithTheFaultNamed) {
    struct Case {
        const char* text;
        // A part of the message, not the whole: the parser's own wording after "parse" may differ
        // without failing the row.
        const char* error;
    };
    const std::vector<Case> cases = {
        {"", "parse"},
        {"{\"type\":\"ui-layout\",\"root\":{", "parse"},
        {"[1,2]", "not a JSON object"},
        {R"({"root":{}})", "type must be \"ui-layout\""},
        {R"({"type":"ui-layout","version":2,"root":{}})", "unknown version"},
        {R"({"type":"ui-layout"})", "no root object"},
        {R"({"type":"ui-layout","root":[]})", "no root object"},
        {R"({"type":"ui-layout","root":{"kind":"Gizmo"}})", "root: unknown widget kind \"Gizmo\""},
        {R"({"type":"ui-layout","root":{"kind":"Sprite"}})", "unknown widget kind \"Sprite\""},
        {R"({"type":"ui-layout","root":{"tag":"7"}})", "root: tag must be a number"},
        {R"({"type":"ui-layout","root":{"position":[1]}})", "position must be 2 numbers"},
        {R"({"type":"ui-layout","root":{"color":[1,2,"x"]}})", "color must be 3 numbers"},
        {R"({"type":"ui-layout","root":{"visible":"yes"}})", "visible must be true or false"},
        {R"({"type":"ui-layout","root":{"children":{}}})", "children must be a list"},
        {R"({"type":"ui-layout","root":{"children":[{},3]}})", "root/children/1: a node must be an object"},
        {R"({"type":"ui-layout","root":{"children":[{"kind":"TextLabel","text":5}]}})",
         "root/children/0: text must be a text"},
        {R"({"type":"ui-layout","root":{"nodes":[{"kind":"Button"}]}})", "root/nodes/0: unknown node kind"},
        {R"({"type":"ui-layout","root":{"kind":"ScrollView","direction":"up"}})", "direction must be"},
        {R"({"type":"ui-layout","root":{"kind":"LoadingBar","direction":"up"}})", "direction must be"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(UILayoutReader::widgetFromText(c.text, {}, &error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

// Scene faults are named by path too. Widgets under a UILayer follow the widget rules, so kind
// "Node" is refused there, although a scene is made of nodes.
TEST(Readers, BadScenesFailWithTheFaultNamed) {
    struct Case {
        const char* text;
        const char* error;
    };
    const std::vector<Case> cases = {
        {R"({"type":"scene","root":{"components":[{"type":"render"}]}})", "components/0: a component needs a name"},
        {R"({"type":"scene","root":{"components":[{"name":"a"}]}})", "a render component needs a node"},
        {R"({"type":"scene","root":{"components":[5]}})", "a component must be an object"},
        {R"({"type":"scene","root":{"kind":"UILayer","widgets":[{"kind":"Node"}]}})",
         "root/widgets/0: unknown widget kind \"Node\""},
        {R"({"type":"scene","root":{"kind":"NinePatchSprite","capInsets":[1,2,3]}})", "capInsets must be 4 numbers"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(SceneReader::nodeFromText(c.text, {}, &error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

// Builds well-formed JSON, with each opening matched by a closing, so that the depth limit is what
// refuses it and not the parser. Each level is an object holding a list, and an empty object sits
// innermost.
TEST(Readers, DeepTreesAreRefusedNotRecursedInto) {
    std::string deep = R"({"type":"scene","root":)";
    const int levels = NodeJsonBuilder::kMaxDepth + 5;
    for (int i = 0; i < levels; ++i) deep += R"({"children":[)";
    deep += "{}";
    for (int i = 0; i < levels; ++i) deep += "]}";
    deep += "}";
    std::string error;
    EXPECT_FALSE(SceneReader::nodeFromText(deep, {}, &error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

// In C++, converting a double to an integer type that cannot hold it is undefined, so values such
// as a tag of 1e300 must be clamped first. Opacity 999 becomes 255, color -5 and 300 become 0 and
// 255 while 7 stays, and width -4 becomes 0. Position, scale and itemWidth are not compared; they
// only must not stop the load.
TEST(Readers, ValuesOutOfRangeAreClampedNotUndefined) {
    std::string error;
    NodePtr root = SceneReader::nodeFromText(
        R"({"type":"scene","root":{"tag":1e300,"zOrder":-1e300,"opacity":999,"color":[-5,300,7],
            "position":[1e300,-1e300],"scale":1e300,"size":[-4,5],
            "children":[{"kind":"AtlasLabel","text":"12","itemWidth":1e12,"itemHeight":-3,"startChar":"0x"}]}})",
        {}, &error);
    ASSERT_TRUE(root) << error;
    EXPECT_EQ(root->getTag(), INT32_MAX);
    EXPECT_EQ(root->getLocalZOrder(), INT32_MIN);
    EXPECT_EQ(root->getOpacity(), 255);
    EXPECT_EQ(root->getColor(), Color3B(0, 255, 7));
    EXPECT_EQ(root->getContentSize(), Size(0, 5));
    EXPECT_EQ(root->getChildren()[0]->getContentSize().height, 0);
}

// Sorted by z order, the children are 3 (-1), then 2 and 4 (both 0, the default), then 1 (2). Tags
// 2 and 4 must keep their order from the file, which a sort that is not stable could swap.
TEST(Readers, FileOrderIsArrivalOrderAmongEqualZOrders) {
    std::string error;
    NodePtr root = SceneReader::nodeFromText(R"({"type":"scene","root":{"children":[
        {"tag":1,"zOrder":2},{"tag":2},{"tag":3,"zOrder":-1},{"tag":4}]}})",
                                             {}, &error);
    ASSERT_TRUE(root) << error;
    std::vector<int> tags;
    for (const auto& c : root->getChildren()) tags.push_back(c->getTag());
    EXPECT_EQ(tags, (std::vector<int>{3, 2, 4, 1}));
}

}  // namespace

TEST(Readers, ABrokenFileIsNotParsedAgainUntilItChanges) {
    qntest::TempDir dir;
    auto& files = FileUtils::getInstance();
    const std::vector<std::string> saved = files.getSearchPaths();
    files.setSearchPaths({dir.path()});
    std::vector<std::string> log;
    Log::setSink([&](std::string_view line) { log.emplace_back(line); });
    struct Row {
        std::string file;
        std::string good;
        // Loads the file through the search path by the reader it belongs to, and tells whether
        // that worked; this lets one loop drive three loaders.
        std::function<bool()> load;
    };
    const Row rows[] = {
        {"scene.json", R"({"type":"scene","root":{}})", [] { return SceneReader::nodeFromFile("scene.json") != nullptr; }},
        {"layout.json", R"({"type":"ui-layout","root":{}})",
         [] { return UILayoutReader::widgetFromFile("layout.json") != nullptr; }},
        {"ani.json", R"({"type": "animation", "version": 1, "armatures": [{"name": "a"}]})",
         [] { return ArmatureDataManager::getInstance().addArmatureFile("ani.json"); }},
    };
    for (const Row& row : rows) {
        // A megabyte of a list that never closes.
        std::string broken = "[" + std::string(1 << 20, ' ');
        // Padded with spaces to the size of the broken text, 1048577 bytes, so that the size
        // cannot give the change away. JSON allows the trailing blanks.
        std::string good = row.good + std::string(broken.size() - row.good.size(), ' ');
        const std::string path = dir.path() + "/" + row.file;
        dir.writeFile(row.file, broken);
        log.clear();
        EXPECT_FALSE(row.load()) << row.file;
        ASSERT_EQ(log.size(), 1u) << row.file;
        // The first failure's line is kept, as the refused loads below must log the very same
        // words again, though nothing is parsed.
        const std::string failure = log[0];
        // The same size and modification time: the file is taken as the one
        // that failed, and not read again.
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        dir.writeFile(row.file, good);
        // Writing the good text moved the modification time, so both times are put back, to the
        // nanosecond: a rest of a second left over would already make it another file.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        EXPECT_FALSE(row.load()) << row.file;
        EXPECT_FALSE(row.load()) << row.file;
        EXPECT_EQ(log, (std::vector<std::string>{failure, failure, failure}));
        // A new time is a new file.
        const timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
        EXPECT_TRUE(row.load()) << row.file;
    }
    // The good ani.json left armature "a" in the shared manager, so it is cleared for the tests
    // that follow. The sink goes as well, because it refers to the local log.
    ArmatureDataManager::getInstance().clear();
    Log::setSink({});
    files.setSearchPaths(saved);
}
