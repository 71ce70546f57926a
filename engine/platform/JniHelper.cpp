#include "engine/platform/JniHelper.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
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

constexpr jchar kReplacement = 0xFFFD;

// Continuation bytes after a lead byte (C0..F7), 0 for ASCII, -1 for any
// other byte.
int continuationCount(unsigned char c) {
    if (c < 0x80) return 0;
    if (c >= 0xC0 && c <= 0xDF) return 1;
    if (c >= 0xE0 && c <= 0xEF) return 2;
    if (c >= 0xF0 && c <= 0xF7) return 3;
    return -1;
}

// Built like UTF-8: every byte from 80 up belongs to a sequence of a lead
// byte and its continuation bytes (80..BF). Whether each sequence is a
// character is decided when decoding; GBK text almost never has this shape.
bool utf8Shaped(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        const int extra = continuationCount(*p);
        if (extra < 0 || end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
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
    std::vector<jchar> units = javaUnitsOf(bytes);
    if (units.size() > static_cast<std::size_t>(INT32_MAX)) {
        // Past what a Java string holds: the same outcome as memory running out.
        if (jclass oom = env->FindClass("java/lang/OutOfMemoryError")) env->ThrowNew(oom, "text too long for Java");
        return nullptr;
    }
    return env->NewString(units.data(), static_cast<jsize>(units.size()));
}

std::vector<jchar> JniHelper::javaUnitsOf(std::string_view bytes) {
    std::vector<jchar> units;
    units.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    if (!utf8Shaped(p, end)) {
        for (; p < end; ++p) units.push_back(*p);
        return units;
    }
    while (p < end) {
        const int extra = continuationCount(*p);
        uint32_t c = extra == 0 ? *p : *p & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i) c = c << 6 | (p[i] & 0x3F);
        p += extra + 1;
        // The shortest form only (C0 80 is JNI's own form of U+0000), and
        // a surrogate only as the first half of a pair whose second half
        // follows in its own three bytes (the modified form of a character
        // past U+FFFF).
        static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        const bool modifiedZero = extra == 1 && c == 0 && p[-2] == 0xC0;
        if ((c < kLeast[extra] && !modifiedZero) || c > 0x10FFFF) {
            units.push_back(kReplacement);
        } else if (c >= 0x10000) {
            units.push_back(static_cast<jchar>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<jchar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else if (c >= 0xD800 && c <= 0xDBFF && end - p >= 3 && p[0] == 0xED && (p[1] & 0xF0) == 0xB0) {
            units.push_back(static_cast<jchar>(c));
            units.push_back(static_cast<jchar>(0xDC00 | (p[1] & 0x0F) << 6 | (p[2] & 0x3F)));
            p += 3;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            units.push_back(kReplacement);
        } else {
            units.push_back(static_cast<jchar>(c));
        }
    }
    return units;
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
