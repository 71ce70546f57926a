#pragma once

#include <jni.h>

#include <string>

namespace qntest {

// The test process's one Java virtual machine, started on first use with
// the tests' Java classes (qntest/JavaSide) on its class path and the JNI
// checks on. Fails the test when it cannot start.
JavaVM* testJavaVm();

// Everything the virtual machine has printed so far (the JNI checks'
// warnings among it).
std::string javaVmMessages();

}  // namespace qntest
