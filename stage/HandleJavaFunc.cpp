#include "stage/HandleJavaFunc.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/platform/JniHelper.h"
#include "engine/platform/JniLocalRef.h"

using engine::JniLocalRef;

namespace {

#include "stage/HandleJavaFuncTable.h"

// A failed Java call is the Java side's fault, not the script's: the order
// still succeeds with "", and the log says what went wrong.
std::string failed(const std::string& className, const std::string& methodName, const std::string& what) {
    engine::Log::write("javaExec " + className + "." + methodName + ": " + what);
    return "";
}

// Calls className.methodName with the order's further inputs as Strings and
// returns the String it gives back; "" when the method cannot be found,
// throws, or gives back null or something else.
std::string callStatic(const qn::QNArgs& a) {
    const std::string& className = a.text(1);
    const std::string& methodName = a.text(2);
    engine::JniMethodInfo method;
    if (!engine::JniHelper::getStaticMethodInfo(method, className.c_str(), methodName.c_str(),
                                                HandleJavaFunc::kSignature))
        return "";
    JNIEnv* env = method.env;
    JniLocalRef<jclass> target(env, method.classID);
    JniLocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
    // No further inputs still passes one element, the empty string.
    const std::size_t given = a.count() - 2;
    const std::size_t length = std::max<std::size_t>(given, 1);
    JniLocalRef<jobjectArray> args(
        env, stringClass ? env->NewObjectArray(static_cast<jsize>(length), stringClass.get(), nullptr) : nullptr);
    if (!args) return failed(className, methodName, engine::JniHelper::takeException(env));
    // Script texts go in byte for byte: no character-set conversion.
    static const std::string empty;
    for (std::size_t k = 0; k < length; ++k) {
        const std::string& text = k < given ? a.text(static_cast<unsigned>(k + 3)) : empty;
        JniLocalRef<jstring> element(env, engine::JniHelper::newStringFromBytes(env, text));
        if (!element) return failed(className, methodName, engine::JniHelper::takeException(env));
        env->SetObjectArrayElement(args.get(), static_cast<jsize>(k), element.get());
    }
    JniLocalRef<jobject> result(env, env->CallStaticObjectMethod(target.get(), method.methodID, args.get()));
    if (env->ExceptionCheck()) return failed(className, methodName, engine::JniHelper::takeException(env));
    if (!result) return "";
    if (!env->IsInstanceOf(result.get(), stringClass.get()))
        return failed(className, methodName, "the result is not a java.lang.String");
    return jstringTostring(env, static_cast<jstring>(result.get()));
}

}  // namespace

qn::QNOrderTable HandleJavaFunc::orders() const { return qn::orderTable(kOrders); }

bool HandleJavaFunc::javaExec(qn::QNArgs& a) { return a.doneText(callStatic(a)); }

std::string jstringTostring(JNIEnv* env, jstring javaString) {
    if (!javaString) return "";
    JniLocalRef<jclass> stringClass(env, env->GetObjectClass(javaString));
    jmethodID getBytes = env->GetMethodID(stringClass.get(), "getBytes", "(Ljava/lang/String;)[B");
    JniLocalRef<jstring> charset(env, getBytes ? env->NewStringUTF("utf-8") : nullptr);
    JniLocalRef<jbyteArray> bytes(
        env, charset ? static_cast<jbyteArray>(env->CallObjectMethod(javaString, getBytes, charset.get())) : nullptr);
    // Each step above runs only if the one before it worked, so this single test covers a missing
    // getBytes, a failed charset string, a throwing call and a null array. The exception is
    // cleared because the caller's next JNI call could not run with it pending.
    if (env->ExceptionCheck() || !bytes) {
        env->ExceptionClear();
        return "";
    }
    std::string out(static_cast<std::size_t>(env->GetArrayLength(bytes.get())), '\0');
    if (!out.empty())
        env->GetByteArrayRegion(bytes.get(), 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte*>(&out[0]));
    return out;
}
