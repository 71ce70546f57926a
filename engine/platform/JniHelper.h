#pragma once

#include <jni.h>

#include <string>

#include "engine/platform/JniMethodInfo.h"

namespace engine {

// The engine's Java bridge: keeps the Java virtual machine handed over at
// library load, gives each thread its JNI environment and finds static
// methods. Without a virtual machine every lookup fails, and the log says
// once how to get one.
class JniHelper {
public:
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();

    // The calling thread's environment, attaching a thread the virtual
    // machine does not know yet (it is detached again when the thread ends);
    // null without a virtual machine.
    static JNIEnv* getEnv();

    // The static method methodName of className ("java/lang/String" form)
    // with the signature. On failure (also for names that are not modified
    // UTF-8) returns false, holds no reference and leaves no Java exception
    // pending.
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature);

    // A Java string of a native byte text, no byte changed or lost: the
    // modified-UTF-8 conversion when the bytes are valid modified UTF-8
    // (ASCII, or UTF-8 of the basic plane); any other bytes (GBK, say), for
    // which that conversion is undefined, become one char each, U+0000 to
    // U+00FF, which Java reads back with getBytes("ISO-8859-1"). Null, with
    // an exception pending, when memory runs out.
    static jstring newStringFromBytes(JNIEnv* env, const std::string& bytes);

    // When a Java exception is pending: clears it and returns its class and
    // message ("java.lang.IllegalStateException: boom"); otherwise "".
    static std::string takeException(JNIEnv* env);

    // The line logged once when Java is called without a virtual machine.
    static const char* noVmNote();
};

}  // namespace engine
