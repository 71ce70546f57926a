#include "TestJavaVm.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/JavaVmLauncher.h"

namespace qntest {

namespace {

std::mutex messagesMutex;
std::string& messages() {
    static std::string text;
    return text;
}

// The virtual machine's own output is kept for the tests and still shown (a
// fatal JNI error ends the process right after its message).
jint JNICALL keepMessage(FILE*, const char* format, va_list args) {
    char line[4096];
    int n = std::vsnprintf(line, sizeof line, format, args);
    std::fputs(line, stderr);
    std::lock_guard<std::mutex> lock(messagesMutex);
    messages() += line;
    return n;
}

}  // namespace

JavaVM* testJavaVm() {
    std::string error;
    const std::vector<JavaVMOption> checks = {
        {const_cast<char*>("-Xcheck:jni"), nullptr},
        {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&keepMessage)},
    };
    JavaVM* vm = engine::JavaVmLauncher::start(QN_TEST_JAR, error, checks);
    EXPECT_NE(vm, nullptr) << error;
    return vm;
}

std::string javaVmMessages() {
    std::lock_guard<std::mutex> lock(messagesMutex);
    return messages();
}

}  // namespace qntest
