#pragma once

#include <jni.h>

namespace engine {

// A static method found by JniHelper::getStaticMethodInfo. The caller owns
// classID, a local reference, and deletes it when done.
struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;
    jmethodID methodID = nullptr;
};

}  // namespace engine
