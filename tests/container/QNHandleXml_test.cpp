/*
 * Checks the XML orders of QNHandleXml: creating documents from text or file, walking a node path
 * to a text or attribute, and counting elements. Most of the path tests go through walk(), which
 * builds a script that creates a document and applies one order to it, then returns the script for
 * its result to be read. A failing order adds a report to the frame's error list and stays
 * current, so another run tries it again. The remaining tests follow documents through chains of
 * parent and child scripts and check when they are destroyed.
 */
#include "container/QNHandleXml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/QNGlobal.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"
#include "util/QNCharset.h"

using qn::QNHandleXml;
using qn::QNScript;
using qn::QNVar;
using qntest::ScriptEnv;

namespace {

// Indexes in paths count from 0, so item:0 is \"a\" and item:2 is \"c\". The two items inside
// `list` are not siblings of the outer three: `item` counts 3 and `list/item` counts 2.
const char* const kItems =
    "<root>top<item id=\"1\">a</item><item id=\"2\">b</item><item id=\"3\">c</item>"
    "<list><item>x</item><item>y</item></list><empty/></root>";

// The report of a failing order, its text given in UTF-8 (GBK on the wire).
std::string report(const std::string& order, const std::string& utf8, const std::string& call) {
    // The qualification is needed: this function has the same name, and an unqualified call would
    // call itself without end. Callers pass plain UTF-8, so a text that is already GBK must not be
    // given here.
    return qntest::report(order, qn::utf8ToGbk(utf8), call);
}

class QNHandleXmlTest : public testing::Test {
protected:
    // r = order(x, p) on the document `xml` and the path `path`.
    std::unique_ptr<QNScript> walk(const std::string& order, const std::string& xml, const std::string& path) {
        // The document and the path go in through variables, so their quotes and slashes need no
        // escaping in the listing. If xmlCreate fails, the run ends there and the error is that of
        // xmlCreate, not of `order`.
        env.write("test/main.qns", "v x\nv r\nv text s \"\"\nv p s \"\"\no xmlCreate x text\no " + order + " r x p\n");
        auto s = env.load("test/main.qns");
        s->getVar("text")->setValue(xml);
        s->getVar("p")->setValue(path);
        s->run(0);
        return s;
    }
    const std::vector<std::string>& errors() const { return env.frame.errors; }

    ScriptEnv env;
};

}  // namespace

TEST_F(QNHandleXmlTest, GetWalksTheNodePath) {
    // One of `value` and `error` is null in each row, and that decides which branch below checks
    // it.
    struct Row {
        const char* path;
        const char* value;  // expected result, or null when it fails
        const char* error;  // the report's text when it fails
    } rows[] = {
        {"item", "a", nullptr},
        {"item:2", "c", nullptr},
        {"item:0", "a", nullptr},
        {"item:2/@id", "3", nullptr},
        {"/item//:1//", nullptr, "节点名 :1 不存在"},  // ":1" is one piece: a name
        {"//item:1//", "b", nullptr},
        {"item::1", "b", nullptr},       // empty pieces are dropped
        {"item:one", "a", nullptr},      // a non-number index is 0
        {"", "top", nullptr},            // the root element itself
        {"///", "top", nullptr},
        {"list/item:1", "y", nullptr},
        {"empty", "", nullptr},          // no text is not an error
        {"@id", nullptr, "属性名 id 不存在"},
        {"item:3", nullptr, "节点名 item:3 不存在"},
        {"list/none", nullptr, "节点名 none 不存在"},
        {"item:", nullptr, "节点名 item: 不存在"},  // one piece: the segment is the name
        {"@id/item", nullptr, "属性名 id 应该是路径中最后一个元素"},
        {"a:b:c", nullptr, "错误xml路径描述 a:b:c"},
        {"::", nullptr, "错误xml路径描述 ::"},
    };
    // A path is split at '/' and each segment at ':', with empty pieces dropped. \"item:2/@id\"
    // thus takes the third item and then its id, \"3\". \"item::1\" still leaves two pieces, name
    // and index. \"item:\" leaves one, so the whole segment serves as the name, while \"a:b:c\"
    // leaves three and \"::\" none, and both are malformed.
    for (const Row& row : rows) {
        env.frame.errors.clear();
        auto s = walk("xmlGet", kItems, row.path);
        if (row.value) {
            EXPECT_TRUE(errors().empty()) << row.path << ": " << (errors().empty() ? "" : errors()[0]);
            EXPECT_FALSE(s->isRunning()) << row.path;
            EXPECT_EQ(s->getVar("r")->getType(), QNVar::kString) << row.path;
            EXPECT_EQ(s->getVar("r")->toString(), row.value) << row.path;
        } else {
            // The assertion leaves the test before the next line could index an empty list.
            ASSERT_EQ(errors().size(), 1u) << row.path;
            EXPECT_EQ(errors()[0], report("xmlGet", row.error, "r=xmlGet(x,p);")) << row.path;
            EXPECT_TRUE(s->isRunning()) << row.path;  // the order is tried again next run
        }
    }
}

// The last segment names what is counted, so it can carry neither an index nor '@'. Earlier
// segments may: \"item:1/x\" looks inside the second item and finds 0. A missing plain name gives
// 0, but an index out of range, as in \"item:5/x\", is an error.
TEST_F(QNHandleXmlTest, GetSizeCountsSiblingsOfTheSameName) {
    struct Row {
        const char* path;
        double count;       // expected result when error is null
        const char* error;
    } rows[] = {
        {"item", 3, nullptr},
        {"none", 0, nullptr},
        {"none/@id", 0, nullptr},        // the walk stops at the missing element
        {"", 1, nullptr},
        {"list/item", 2, nullptr},
        {"item:1/x", 0, nullptr},
        {"empty", 1, nullptr},
        {"item:1", 0, "错误xml路径描述 item:1"},
        {"@id", 0, "错误xml路径描述 @id"},
        {"item/@id", 0, "错误xml路径描述 @id"},
        {"a:b:c", 0, "错误xml路径描述 a:b:c"},
        {"item:5/x", 0, "节点名 item:5 不存在"},
    };
    for (const Row& row : rows) {
        // Errors pile up in the frame across scripts, and the checks below expect none or exactly
        // one from this row.
        env.frame.errors.clear();
        auto s = walk("xmlGetSize", kItems, row.path);
        if (!row.error) {
            EXPECT_TRUE(errors().empty()) << row.path << ": " << (errors().empty() ? "" : errors()[0]);
            EXPECT_EQ(s->getVar("r")->getType(), QNVar::kNumber) << row.path;
            EXPECT_EQ(s->getVar("r")->toNumber(), row.count) << row.path;
        } else {
            ASSERT_EQ(errors().size(), 1u) << row.path;
            EXPECT_EQ(errors()[0], report("xmlGetSize", row.error, "r=xmlGetSize(x,p);")) << row.path;
        }
    }
}

TEST_F(QNHandleXmlTest, DocumentsKeepWhitespaceAndResolveEntities) {
    auto s = walk("xmlGet", "<r><t>  a &lt;&amp;&gt; &#65; </t></r>", "t");
    EXPECT_TRUE(errors().empty());
    // The two leading spaces and the trailing one survive, and &#65; becomes 'A', as 65 is its
    // character code.
    EXPECT_EQ(s->getVar("r")->toString(), "  a <&> A ");
}

TEST_F(QNHandleXmlTest, TextsThatDoNotParseAreRejectedAndNotKept) {
    // The global store owns objects of its own; made first, they don't count.
    qn::QNGlobal::getSingleton();
    for (const char* text : {"", "<a>", "<a></b>", "plain"}) {
        env.frame.errors.clear();
        env.write("test/main.qns", "v x\nv text s \"\"\no xmlCreate x text\n");
        auto s = env.load("test/main.qns");
        // Counted after loading and before the run, so the script's own objects are part of the
        // baseline and a document left over from xmlCreate would raise the number.
        const std::size_t live = qn::QNObjectRegistry::liveCount();
        s->getVar("text")->setValue(text);
        s->run(0);
        s->run(0);
        ASSERT_EQ(errors().size(), 2u) << text;
        EXPECT_EQ(errors()[0], report("xmlCreate", "无效xml内容", "x=xmlCreate(text);")) << text;
        // After the failure x is a handle holding null, so a later order meets an empty handle and
        // not an untyped variable.
        EXPECT_EQ(s->getVar("x")->getType(), QNVar::kHandle) << text;
        EXPECT_EQ(s->getVar("x")->toHandle(), nullptr) << text;
        // Retrying every frame must not pile up dead documents.
        EXPECT_EQ(qn::QNObjectRegistry::liveCount(), live) << text;
    }
}

TEST_F(QNHandleXmlTest, DocumentWithoutRootElement) {
    for (const char* order : {"xmlGet", "xmlGetSize"}) {
        env.frame.errors.clear();
        // A declaration and a comment parse without error, so xmlCreate succeeds and the report
        // comes from the order that needs the root. The returned script is dropped at once; the
        // errors remain because they belong to the frame.
        walk(order, "<?xml version=\"1.0\"?><!-- nothing else -->", "");
        ASSERT_EQ(errors().size(), 1u) << order;
        EXPECT_EQ(errors()[0], report(order, "获取根节点错误", std::string("r=") + order + "(x,p);"));
    }
}

TEST_F(QNHandleXmlTest, CreateFromFileReadsThroughTheSearchPath) {
    env.temp.writeFile("data/items.xml", kItems);
    env.temp.writeFile("data/bad.xml", "<a><b></a>");
    env.temp.writeFile("data/empty.xml", "");
    // The path item:1/@id picks the second item, whose id is \"2\".
    env.write("test/main.qns",
              "v x\nv r\nv f s \"data/items.xml\"\nv p s \"item:1/@id\"\n"
              "o xmlCreateFromFile x f\no xmlGet r x p\n");
    auto s = env.load("test/main.qns");
    s->run(0);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(s->getVar("r")->toString(), "2");

    // An absolute path works too.
    s->quickReset();
    s->getVar("f")->setValue(env.dir() + "/data/items.xml");
    s->run(0);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(s->getVar("r")->toString(), "2");

    struct Row {
        std::string path;
        const char* error;
    } rows[] = {
        {"data/missing.xml", "xml文件不存在"},
        {"data", "xml文件不存在"},  // a directory
        {"data/empty.xml", "xml文件不存在"},
        {"", "xml文件不存在"},
        {"data/bad.xml", "无效xml内容"},
    };
    // A missing file, a directory, an empty file and an empty name share one message; the parse
    // error appears only for a file with content. One error per row also shows that the run ends
    // at the failed creation and does not go on to xmlGet.
    for (const Row& row : rows) {
        env.frame.errors.clear();
        s->quickReset();
        s->getVar("f")->setValue(row.path);
        s->run(0);
        ASSERT_EQ(errors().size(), 1u) << row.path;
        EXPECT_EQ(errors()[0], report("xmlCreateFromFile", row.error, "x=xmlCreateFromFile(f);")) << row.path;
    }
}

TEST_F(QNHandleXmlTest, HandlesAreCheckedBeforeUse) {
    // A buffer is no document; a number is no handle at all.
    env.write("test/main.qns", "v x\nv r\nv p s \"\"\nv n n 5\no bufCreate x\no xmlGet r x p\n");
    auto s = env.load("test/main.qns");
    s->run(0);
    ASSERT_EQ(errors().size(), 1u);
    // The buffer is a live object and a proper handle, so the type conversion passes and it is the
    // library's own check that refuses it. The number in the next listing fails earlier, at the
    // conversion.
    EXPECT_EQ(errors()[0], report("xmlGet", "无效xml句柄", "r=xmlGet(x,p);"));

    env.frame.errors.clear();
    env.write("test/main.qns", "v r\nv p s \"\"\nv n n 5\no xmlGetSize r n p\n");
    s = env.load("test/main.qns");
    s->run(0);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "test/main.qns api xmlGetSize() error:var type to handler type fail    r=xmlGetSize(n,p);");

    env.frame.errors.clear();
    // The first name after an order receives the result, so this xmlGet has `x` as its one
    // argument and lacks the path.
    env.write("test/main.qns", "v r\nv x\no xmlGet r x\n");
    s = env.load("test/main.qns");
    s->run(0);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "test/main.qns api xmlGet() xmlGet()" + qn::utf8ToGbk("参数不足") + "    r=xmlGet(x);");
}

// Three scripts form a chain: `top` and its child each create a document, and `user`, below the
// child, creates none. Documents can be reached from the script that made them and from its
// descendants, but not from its ancestors.
TEST_F(QNHandleXmlTest, ScriptsSeeTheirAncestorsDocumentsOnly) {
    env.write("test/make.qns", "v x\nv t s \"<r>v</r>\"\no xmlCreate x t\n");
    env.write("test/use.qns", "v x\nv r\nv p s \"\"\no xmlGet r x p\n");
    auto top = env.load("test/make.qns");
    top->run(0);
    auto child = env.load("test/make.qns", top.get());
    child->run(0);
    qn::QNObject* topDoc = top->getVar("x")->toHandle();
    qn::QNObject* childDoc = child->getVar("x")->toHandle();
    auto lib = [](QNScript& s) { return static_cast<QNHandleXml*>(s.getHandler("QNHandleXml")); };
    EXPECT_TRUE(lib(*child)->checkXml(topDoc));
    EXPECT_TRUE(lib(*child)->checkXml(childDoc));
    EXPECT_FALSE(lib(*top)->checkXml(childDoc));
    EXPECT_FALSE(lib(*top)->checkXml(nullptr));

    // A grandchild reads its grandparent's document through the order.
    auto user = env.load("test/use.qns", child.get());
    // `x` is declared without a type in use.qns, so it is made a handle before it takes the
    // document.
    user->getVar("x")->setType(QNVar::kHandle);
    user->getVar("x")->setValue(topDoc);
    user->run(0);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(user->getVar("r")->toString(), "v");

    // A reset destroys the script's documents, not its parent's.
    const uint32_t childId = childDoc->getId();
    child->quickReset();
    EXPECT_EQ(qn::QNObjectRegistry::find(childId), nullptr);
    EXPECT_FALSE(lib(*user)->checkXml(childDoc));
    EXPECT_TRUE(lib(*user)->checkXml(topDoc));
    const uint32_t topId = topDoc->getId();
    // These calls are reset() of the smart pointers and destroy the scripts, unlike quickReset
    // above. Children go before their parents, and the top document disappears with the script
    // that created it.
    user.reset();
    child.reset();
    top.reset();
    EXPECT_EQ(qn::QNObjectRegistry::find(topId), nullptr);
}

TEST(QNHandleXmlTable, OrdersAndTexts) {
    const std::vector<std::string> expected = {"xmlCreateFromFile", "xmlCreate", "xmlGet", "xmlGetSize"};
    ScriptEnv env;
    QNScript script(&env.frame);
    auto* library = script.getHandler("QNHandleXml");
    ASSERT_NE(library, nullptr);
    // Names and positions must both match, so a change to the library's table needs the same
    // change in `expected`.
    EXPECT_EQ(qntest::registeredOrders(*library, script), expected);
    qntest::expectReadable(*library);
}
