#pragma once

#include <jni.h>

namespace engine {

// Owns one JNI local reference and deletes it when it goes out of scope. A
// native thread never returns to Java, so its local references live until
// they are deleted: every one a call makes must be released, on every path.
template <typename T>
class JniLocalRef {
public:
    JniLocalRef(JNIEnv* env, T ref) : env(env), ref(ref) {}
    ~JniLocalRef() {
        if (ref) env->DeleteLocalRef(ref);
    }
    JniLocalRef(const JniLocalRef&) = delete;
    JniLocalRef& operator=(const JniLocalRef&) = delete;

    T get() const { return ref; }
    explicit operator bool() const { return ref != nullptr; }

private:
    JNIEnv* env;
    T ref;
};

}  // namespace engine
