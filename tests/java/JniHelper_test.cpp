/*
 * Checks the JNI helper against a real Java virtual machine: method lookup, thread attachment,
 * exception texts and the conversions between Java strings and bytes. The fixture gives JniHelper
 * the process's one machine before each test and takes it away afterwards, so the machine and its
 * output are shared while the helper's pointer is set anew. The machine runs with the JNI checks
 * on and the fixture expects it to have printed nothing, so a misused reference or a call made
 * with an exception pending can fail a test whose own expectations hold.
 */
#include "engine/platform/JniHelper.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestJavaVm.h"
#include "engine/platform/JniLocalRef.h"
#include "stage/HandleJavaFunc.h"

using engine::JniHelper;
using engine::JniLocalRef;
using engine::JniMethodInfo;

namespace {

class JniHelperTest : public testing::Test {
protected:
    JniHelperTest() { JniHelper::setJavaVM(qntest::testJavaVm()); }
    ~JniHelperTest() override {
        JniHelper::setJavaVM(nullptr);
        // The text is kept for the whole process and not cleared, so one warning fails this test
        // and the fixture's later ones too; look at the first failure.
        EXPECT_EQ(qntest::javaVmMessages(), "");
    }

    // JavaSide.method() on the calling thread, its String result as UTF-8.
    static std::string callJavaSide(const char* method) {
        JniMethodInfo m;
        // A failed lookup and a thrown exception both give "?", which std::stoi rejects, so
        // neither can pass for a count.
        if (!JniHelper::getStaticMethodInfo(m, "qntest/JavaSide", method, HandleJavaFunc::kSignature)) return "?";
        // The lookup hands over a local reference that the caller must release; the wrappers do so
        // on each return below.
        JniLocalRef<jclass> cls(m.env, m.classID);
        JniLocalRef<jobject> result(m.env, m.env->CallStaticObjectMethod(cls.get(), m.methodID, nullptr));
        if (!JniHelper::takeException(m.env).empty()) return "?";
        return jstringTostring(m.env, static_cast<jstring>(result.get()));
    }
};

}  // namespace

TEST_F(JniHelperTest, FindsAStaticMethodAndHandsOverItsClass) {
    JniMethodInfo m;
    ASSERT_TRUE(JniHelper::getStaticMethodInfo(m, "qntest/JavaSide", "echo", HandleJavaFunc::kSignature));
    EXPECT_EQ(m.env, JniHelper::getEnv());
    EXPECT_NE(m.classID, nullptr);
    EXPECT_NE(m.methodID, nullptr);
    // No wrapper owns the class here. A native thread has no Java frame whose return would free
    // the reference, so it would last until the thread detaches.
    m.env->DeleteLocalRef(m.classID);
}

TEST_F(JniHelperTest, AFailedLookupHoldsNothingAndLeavesNoExceptionPending) {
    struct Row {
        const char* className;
        const char* method;
        const char* signature;
    };
    const Row rows[] = {
        {"qntest/Missing", "echo", HandleJavaFunc::kSignature},
        {"qntest/JavaSide", "missing", HandleJavaFunc::kSignature},
        {"qntest/JavaSide", "echo", "()V"},
        {"qntest/JavaSide", "instanceMethod", HandleJavaFunc::kSignature},
        {"qntest/JavaSide", "echo", "not a signature"},
        // Not modified UTF-8: the JNI's checks would end the process.
        {"qntest/\xc4\xe3", "echo", HandleJavaFunc::kSignature},
        {"qntest/JavaSide", "\xc4\xe3", HandleJavaFunc::kSignature},
        {"qntest/JavaSide", "echo", "([Ljava/lang/Object;)\xc4\xe3"},
    };
    JNIEnv* env = JniHelper::getEnv();
    ASSERT_NE(env, nullptr);
    for (const Row& row : rows) {
        JniMethodInfo m;
        EXPECT_FALSE(JniHelper::getStaticMethodInfo(m, row.className, row.method, row.signature)) << row.method;
        // Where the class exists and only the method fails, a class was already found, so this
        // also shows that the caller is left nothing to release.
        EXPECT_EQ(m.classID, nullptr);
        // A failed FindClass or GetStaticMethodID raises a Java exception; left pending, it would
        // make the next row's JNI calls illegal.
        EXPECT_FALSE(env->ExceptionCheck()) << row.className << "." << row.method;
    }
}

TEST_F(JniHelperTest, AThreadIsAttachedOnFirstUseAndDetachedWhenItEnds) {
    const std::string before = callJavaSide("threads");
    std::string during;
    std::thread([&] {
        JNIEnv* env = JniHelper::getEnv();
        ASSERT_NE(env, nullptr);
        EXPECT_EQ(JniHelper::getEnv(), env);
        during = callJavaSide("threads");
    }).join();
    EXPECT_EQ(std::stoi(during), std::stoi(before) + 1);
    // join returns only once the thread has ended, its exit cleanup included, so the count must be
    // back: 5 before, 6 during and 5 again here.
    EXPECT_EQ(callJavaSide("threads"), before);
}

TEST_F(JniHelperTest, TakeExceptionDescribesAndClearsThePendingOne) {
    JNIEnv* env = JniHelper::getEnv();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(JniHelper::takeException(env), "");
    JniLocalRef<jclass> state(env, env->FindClass("java/lang/IllegalStateException"));
    env->ThrowNew(state.get(), "broken");
    EXPECT_EQ(JniHelper::takeException(env), "java.lang.IllegalStateException: broken");
    EXPECT_FALSE(env->ExceptionCheck());
    JniLocalRef<jclass> unsupported(env, env->FindClass("java/lang/UnsupportedOperationException"));
    env->ThrowNew(unsupported.get(), nullptr);
    EXPECT_EQ(JniHelper::takeException(env), "java.lang.UnsupportedOperationException");
}

// getBytes("utf-8") gives standard UTF-8: a character beyond the basic plane
// is four bytes and U+0000 one zero byte, where the JNI's own modified
// UTF-8 would give six and two.
TEST_F(JniHelperTest, JstringTostringGivesTheStringsUtf8Bytes) {
    JNIEnv* env = JniHelper::getEnv();
    ASSERT_NE(env, nullptr);
    struct Row {
        std::vector<jchar> units;
        std::string bytes;
    };
    // The surrogate pair is U+1F600: (0x3d << 10) + 0x200 + 0x10000. The last row states its
    // length because a plain literal would end at the zero byte.
    const Row rows[] = {
        {{}, ""},
        {{'a', 'b'}, "ab"},
        {{0x4f60, 0x597d}, "\xe4\xbd\xa0\xe5\xa5\xbd"},
        {{0xd83d, 0xde00}, "\xf0\x9f\x98\x80"},
        {{'a', 0, 'b'}, std::string("a\0b", 3)},
    };
    for (const Row& row : rows) {
        JniLocalRef<jstring> s(env, env->NewString(row.units.data(), static_cast<jsize>(row.units.size())));
        EXPECT_EQ(jstringTostring(env, s.get()), row.bytes);
    }
    EXPECT_EQ(jstringTostring(env, nullptr), "");
}

TEST_F(JniHelperTest, NewStringFromBytesDecodesUtf8ReplacesWhatIsNoCharacterAndKeepsOtherBytes) {
    JNIEnv* env = JniHelper::getEnv();
    ASSERT_NE(env, nullptr);
    struct Row {
        std::string bytes;
        std::vector<jchar> units;
    };
    // The rows for c0 80 and for the six bytes from ed a0 bd are modified UTF-8: ed a0 bd decodes
    // to 0xd83d and counts only with its low half behind it. Further down, a well-built sequence
    // with a forbidden value shrinks to one U+FFFD, while badly built bytes keep their number.
    const Row rows[] = {
        {"", {}},
        {"abc", {'a', 'b', 'c'}},
        {"\xe4\xbd\xa0\xe5\xa5\xbd", {0x4f60, 0x597d}},
        {"\xc0\x80", {0}},
        {"\xed\xa0\xbd\xed\xb8\x80", {0xd83d, 0xde00}},
        {std::string("a\0b", 3), {'a', 0, 'b'}},
        // Four-byte forms (an emoji) are surrogate pairs, and the rest of
        // the text is still read as UTF-8.
        {"\xf0\x9f\x98\x80", {0xd83d, 0xde00}},
        {"a\xf0\x9f\x98\x80\xe4\xbd\xa0", {'a', 0xd83d, 0xde00, 0x4f60}},
        {"\xf4\x8f\xbf\xbf", {0xdbff, 0xdfff}},
        // No character: one U+FFFD each, never what it imitates.
        {"x\xc0\xafy", {'x', 0xfffd, 'y'}},  // an overlong '/'
        {"\xe0\x80\xaf", {0xfffd}},
        {"\xf0\x80\x80\xaf", {0xfffd}},
        {"\xc1\xbf", {0xfffd}},
        {"\xed\xa0\x80", {0xfffd}},  // a lone surrogate, either half
        {"\xed\xb0\x80z", {0xfffd, 'z'}},
        {"\xed\xa0\xbd\xe4\xbd\xa0", {0xfffd, 0x4f60}},
        {"\xf4\x90\x80\x80", {0xfffd}},  // past U+10FFFF
        {"\xf7\xbf\xbf\xbf", {0xfffd}},
        // Not built like UTF-8 (GBK, a cut sequence): one char per byte.
        {"\xc4\xe3\xba\xc3", {0xc4, 0xe3, 0xba, 0xc3}},
        {"ok\xe4\xbd", {'o', 'k', 0xe4, 0xbd}},
        {"\x80", {0x80}},
        {"\xf8\x88\x80\x80\x80", {0xf8, 0x88, 0x80, 0x80, 0x80}},
    };
    for (const Row& row : rows) {
        JniLocalRef<jstring> s(env, JniHelper::newStringFromBytes(env, row.bytes));
        ASSERT_TRUE(s);
        // The UTF-16 units are compared directly, since a conversion back to bytes could hide
        // which units were made.
        std::vector<jchar> units(static_cast<std::size_t>(env->GetStringLength(s.get())));
        env->GetStringRegion(s.get(), 0, static_cast<jsize>(units.size()), units.data());
        EXPECT_EQ(units, row.units) << testing::PrintToString(row.bytes);
    }
}
