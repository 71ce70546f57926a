#include "engine/platform/JniHelper.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/JniLocalRef.h"

namespace engine {

namespace {

std::atomic<JavaVM*> javaVm{nullptr};
std::atomic<bool> noVmNoted{false};

// Threads this helper attached carry the machine they joined under this
// key; its destructor detaches them from it, so a thread that ends leaves
// nothing behind in the virtual machine.
pthread_key_t attachedKey;
std::once_flag attachedKeyOnce;

void detachThread(void* vm) { static_cast<JavaVM*>(vm)->DetachCurrentThread(); }

// Modified UTF-8: one-byte forms 01..7F, two-byte forms (C0 80 for U+0000)
// and three-byte forms, surrogates included; no zero byte, no four-byte form.
bool isModifiedUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    auto continuation = [&](int n) {
        if (end - p <= n) return false;
        for (int i = 1; i <= n; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        return true;
    };
    while (p < end) {
        unsigned c = *p;
        int extra;
        if (c >= 0x01 && c <= 0x7F)
            extra = 0;
        else if ((c & 0xE0) == 0xC0)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else
            return false;
        if (extra && !continuation(extra)) return false;
        p += extra + 1;
    }
    return true;
}

}  // namespace

void JniHelper::setJavaVM(JavaVM* vm) {
    javaVm.store(vm);
    noVmNoted.store(false);
}

JavaVM* JniHelper::getJavaVM() { return javaVm.load(); }

const char* JniHelper::noVmNote() {
    return "Java calls need a Java virtual machine (qnrun --classpath PATH starts one); until then they give \"\"";
}

JNIEnv* JniHelper::getEnv() {
    JavaVM* vm = javaVm.load();
    if (!vm) {
        if (!noVmNoted.exchange(true)) Log::write(noVmNote());
        return nullptr;
    }
    JNIEnv* env = nullptr;
    jint got = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
    if (got == JNI_OK) return env;
    if (got != JNI_EDETACHED) return nullptr;
    std::call_once(attachedKeyOnce, [] { pthread_key_create(&attachedKey, detachThread); });
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
    pthread_setspecific(attachedKey, vm);
    return env;
}

bool JniHelper::getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature) {
    // The JNI takes names in modified UTF-8 only; with its checks on (as
    // on a device under CheckJNI) any other name ends the process.
    if (!isModifiedUtf8(className) || !isModifiedUtf8(methodName) || !isModifiedUtf8(signature)) return false;
    JNIEnv* env = getEnv();
    if (!env) return false;
    jclass found = env->FindClass(className);
    if (!found) {
        env->ExceptionClear();
        return false;
    }
    jmethodID method = env->GetStaticMethodID(found, methodName, signature);
    if (!method) {
        env->ExceptionClear();
        env->DeleteLocalRef(found);
        return false;
    }
    info.env = env;
    info.classID = found;
    info.methodID = method;
    return true;
}

jstring JniHelper::newStringFromBytes(JNIEnv* env, const std::string& bytes) {
    if (isModifiedUtf8(bytes)) return env->NewStringUTF(bytes.c_str());
    std::vector<jchar> units(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) units[i] = static_cast<unsigned char>(bytes[i]);
    return env->NewString(units.data(), static_cast<jsize>(units.size()));
}

std::string JniHelper::takeException(JNIEnv* env) {
    jthrowable pending = env->ExceptionOccurred();
    if (!pending) return "";
    env->ExceptionClear();
    JniLocalRef<jthrowable> thrown(env, pending);
    // Throwable.toString: the class name, then ": " and the message if any.
    JniLocalRef<jclass> throwable(env, env->FindClass("java/lang/Throwable"));
    jmethodID toString = throwable ? env->GetMethodID(throwable.get(), "toString", "()Ljava/lang/String;") : nullptr;
    if (!toString) {
        env->ExceptionClear();
        return "a Java exception";
    }
    JniLocalRef<jstring> text(env, static_cast<jstring>(env->CallObjectMethod(thrown.get(), toString)));
    if (env->ExceptionCheck() || !text) {
        env->ExceptionClear();
        return "a Java exception";
    }
    const char* chars = env->GetStringUTFChars(text.get(), nullptr);
    if (!chars) {
        env->ExceptionClear();
        return "a Java exception";
    }
    std::string out = chars;
    env->ReleaseStringUTFChars(text.get(), chars);
    return out;
}

}  // namespace engine
