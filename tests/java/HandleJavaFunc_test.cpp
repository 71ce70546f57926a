#include "stage/HandleJavaFunc.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestJavaVm.h"
#include "app/ApplicationEntry.h"
#include "engine/platform/JniHelper.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/StageEnv.h"

namespace {

using Lines = std::vector<std::string>;

// A listing that calls javaExec(className, method, args...) and traces the
// result; each argument is a variable declaration's type and text ("n 12").
std::string callListing(const std::string& className, const std::string& method, const Lines& args) {
    std::string listing = "v r\nv x\nv cls s \"" + className + "\"\nv fn s \"" + method + "\"\n";
    std::string inputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        listing += "v a" + std::to_string(i) + " " + args[i] + "\n";
        inputs += " a" + std::to_string(i);
    }
    return listing + "o javaExec r cls fn" + inputs + "\no trace x r\n";
}

// Resident memory of this process in bytes.
long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Bytes in use from malloc (the sanitizers' own allocators report none).
long mallocBytes() { return static_cast<long>(mallinfo2().uordblks); }

// Scripts run on MyGame with the application's libraries; the virtual
// machine is handed over as the platform does at library load. Its JNI
// checks print nothing as long as every call is well made.
class JavaExecTest : public testing::Test {
protected:
    JavaExecTest() { ApplicationEntry::onLoad(qntest::testJavaVm()); }
    ~JavaExecTest() override {
        ApplicationEntry::onLoad(nullptr);
        EXPECT_EQ(qntest::javaVmMessages(), "");
    }

    // The log of one call: what it logged, then the traced result.
    Lines exec(const std::string& className, const std::string& method, const Lines& args = {}) {
        env.log.clear();
        env.call(callListing(className, method, args));
        return env.log;
    }
    long usedHeap() { return std::stol(exec("qntest/JavaSide", "usedHeap").back()); }

    qntest::StageEnv env;
};

}  // namespace

TEST(HandleJavaFuncTable, TheOneOrder) {
    HandleJavaFunc library;
    EXPECT_EQ(qntest::orderNames(library), std::vector<std::string>{"javaExec"});
    qntest::expectReadable(library);
}

TEST_F(JavaExecTest, CallsTheStaticMethodWithItsArgumentsAsStrings) {
    struct Row {
        const char* method;
        Lines args;
        Lines log;
    };
    const Row rows[] = {
        // No further arguments: one element, the empty string.
        {"echo", {}, {"1:[]"}},
        {"echo", {"n 12", "s \"abc\""}, {"2:[12][abc]"}},
        // Numbers go as their text form.
        {"echo", {"n 1.5", "n -3", "s \"\""}, {"3:[1.500000][-3][]"}},
        // UTF-8 bytes make the characters they encode.
        {"units", {"s \"\xe4\xbd\xa0\""}, {"4f60"}},
        // An emoji is a surrogate pair; an overlong '/' is no character.
        {"units", {"s \"\xf0\x9f\x98\x80\xe4\xbd\xa0\""}, {"d83d de00 4f60"}},
        {"units", {"s \"a\xc0\xaf" "b\""}, {"61 fffd 62"}},
        // Bytes that are not UTF-8 (GBK "你好", a cut sequence) become one
        // character each: nothing is lost.
        {"units", {"s \"\xc4\xe3\xba\xc3\""}, {"c4 e3 ba c3"}},
        {"units", {"s \"a\xe4\xbd\""}, {"61 e4 bd"}},
        // The result comes back as UTF-8.
        {"greeting", {"s \"abc\""}, {"\xe4\xbd\xa0\xe5\xa5\xbd, abc"}},
        {"nothing", {}, {""}},
    };
    for (const Row& row : rows) EXPECT_EQ(exec("qntest/JavaSide", row.method, row.args), row.log) << row.method;
}

TEST_F(JavaExecTest, WhatCannotBeCalledGivesAnEmptyTextWithoutAnError) {
    struct Row {
        const char* className;
        const char* method;
    };
    const Row rows[] = {
        {"qntest/Missing", "echo"},
        {"qntest.JavaSide", "echo"},  // the lookup takes slashes
        {"", "echo"},
        {"qntest/JavaSide", "missing"},
        {"qntest/JavaSide", "wrongSignature"},
        {"qntest/JavaSide", "instanceMethod"},
        {"qntest/JavaSide", ""},
        // Names that are not UTF-8 (GBK) find nothing either.
        {"qntest/\xc4\xe3", "echo"},
        {"qntest/JavaSide", "\xc4\xe3"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(exec(row.className, row.method, {"s \"a\""}), Lines{""}) << row.className << "." << row.method;
    // Nothing is left pending: the next call works.
    EXPECT_EQ(exec("qntest/JavaSide", "echo"), Lines{"1:[]"});
}

TEST_F(JavaExecTest, AThrowingMethodIsLoggedClearedAndGivesAnEmptyText) {
    EXPECT_EQ(exec("qntest/JavaSide", "fail", {"s \"luck\""}),
              (Lines{"javaExec qntest/JavaSide.fail: java.lang.IllegalStateException: no luck", ""}));
    EXPECT_EQ(exec("qntest/JavaSide", "echo", {"n 1"}), Lines{"1:[1]"});
}

TEST_F(JavaExecTest, AResultThatIsNotAStringIsLoggedAndGivesAnEmptyText) {
    EXPECT_EQ(exec("qntest/JavaSide", "number"),
              (Lines{"javaExec qntest/JavaSide.number: the result is not a java.lang.String", ""}));
}

TEST_F(JavaExecTest, TooFewInputsAreReported) {
    env.call("v r\nv cls s \"qntest/JavaSide\"\no javaExec r cls\n");
    ASSERT_FALSE(env.log.empty());
    EXPECT_EQ(env.log[0], qntest::report("javaExec", qntest::tooFew("javaExec"), "r=javaExec(cls);"));
}

TEST_F(JavaExecTest, WithoutAVirtualMachineCallsGiveAnEmptyTextAndTheLogSaysWhyOnce) {
    ApplicationEntry::onLoad(nullptr);
    EXPECT_EQ(exec("qntest/JavaSide", "echo"), (Lines{engine::JniHelper::noVmNote(), ""}));
    EXPECT_EQ(exec("qntest/JavaSide", "echo"), Lines{""});
}

// Each call makes local references (class, array, elements, result, bytes);
// a native thread never returns to Java to drop them, so one not released
// keeps its objects alive (the Java heap grows) and grows the thread's
// reference blocks (malloc'd by the virtual machine: about 18 bytes a
// reference, where a clean run moves a few kilobytes).
TEST_F(JavaExecTest, AHundredThousandCallsLeaveTheHeapAndTheProcessFlat) {
    const std::string loop =
        "v i n 0\nv n n 100000\nv c\nv r\nv x\nv cls s \"qntest/JavaSide\"\nv fn s \"join\"\n"
        "v a n 12\nv b s \"abc\"\nv loop n 0\n"
        "o javaExec r cls fn a b\no ++ i i\no < c i n\no if_goto x c loop\no trace x r\n";
    // A first round lets the compilers and the collector settle.
    env.call(loop);
    const long heapBefore = usedHeap();
    long residentBefore = residentBytes();
    const long mallocBefore = mallocBytes();
    env.log.clear();
    env.call(loop);
    EXPECT_EQ(env.log, Lines{"12,abc"});
    const long mallocGrowth = mallocBytes() - mallocBefore;
    long residentGrowth = residentBytes() - residentBefore;
    const long heapGrowth = usedHeap() - heapBefore;
    EXPECT_LT(heapGrowth, 256L << 10) << heapGrowth;
    EXPECT_LT(mallocGrowth, 256L << 10) << mallocGrowth;
#ifdef QN_TEST_EMULATED
    // Checked above all the same: a failure there still fails the test.
    GTEST_SKIP() << "the heap and malloc stayed flat; the whole process is not measured under qemu-user, "
                    "whose translation cache grows with the code the virtual machine compiles";
#endif
    // The process as a whole: the collector and the compilers move it by
    // some megabytes either way. On a loaded machine the collector resizes
    // its young generation to the longer pauses it sees and touches regions
    // it had not used (4 MiB each), once: flat when one of three rounds is,
    // as a leak grows in every round.
    for (int round = 1; round < 3 && residentGrowth >= 16L << 20; ++round) {
        residentBefore = residentBytes();
        env.call(loop);
        residentGrowth = residentBytes() - residentBefore;
    }
    EXPECT_LT(residentGrowth, 16L << 20) << residentGrowth;
}
