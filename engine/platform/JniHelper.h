#pragma once

#include <jni.h>

#include <string>
#include <string_view>
#include <vector>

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

    // A Java string of a native byte text (see javaUnitsOf). Null, with an
    // exception pending, when memory runs out.
    static jstring newStringFromBytes(JNIEnv* env, const std::string& bytes);

    // The UTF-16 units Java gets for a byte text. A text built like UTF-8
    // is decoded: characters past U+FFFF (emoji) become surrogate pairs, as
    // do the modified forms JNI itself writes (C0 80, a surrogate pair in
    // six bytes); any other sequence that is no character (an overlong
    // form such as C0 AF, a lone surrogate, past U+10FFFF) becomes one
    // U+FFFD and is never read as the character it imitates. Any other
    // text (GBK) keeps every byte as one char, U+0000 to U+00FF, which
    // Java reads back with getBytes("ISO-8859-1").
    static std::vector<jchar> javaUnitsOf(std::string_view bytes);

    // When a Java exception is pending: clears it and returns its class and
    // message ("java.lang.IllegalStateException: boom"); otherwise "".
    static std::string takeException(JNIEnv* env);

    // The line logged once when Java is called without a virtual machine.
    static const char* noVmNote();
};

}  // namespace engine
