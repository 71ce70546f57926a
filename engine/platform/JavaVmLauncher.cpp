/*
 * Creates the process's Java virtual machine on the first successful call and returns the same one
 * afterwards. The mutex covers the whole of start(), so threads racing to be first cannot both
 * create one. Only success is recorded, so a failed call does not block a new attempt.
 */
#include "engine/platform/JavaVmLauncher.h"

#include <mutex>
#include <vector>

namespace engine {

namespace {

std::mutex launchMutex;
JavaVM* launched = nullptr;
std::string launchedClassPath;

}  // namespace

JavaVM* JavaVmLauncher::start(const std::string& classPath, std::string& error,
                              const std::vector<JavaVMOption>& extraOptions) {
    std::lock_guard<std::mutex> lock(launchMutex);
    if (launched) {
        if (classPath == launchedClassPath) return launched;
        error = "the Java virtual machine already runs with the class path " + launchedClassPath;
        return nullptr;
    }
    // The option list keeps a raw pointer into this string, so it must outlive the creation call
    // and stay unmodified.
    std::string classPathOption = "-Djava.class.path=" + classPath;
    // -Xrs: the host keeps its own handling of interrupt and termination
    // signals; the virtual machine still handles the signals it uses itself.
    std::vector<JavaVMOption> options = {
        {const_cast<char*>(classPathOption.c_str()), nullptr},
        {const_cast<char*>("-Xrs"), nullptr},
    };
    options.insert(options.end(), extraOptions.begin(), extraOptions.end());
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // An option the machine does not recognise makes creation fail instead of being skipped.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jint status = JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args);
    if (status != JNI_OK) {
        error = "cannot start the Java virtual machine (JNI error " + std::to_string(status) + ")";
        return nullptr;
    }
    launched = vm;
    launchedClassPath = classPath;
    return vm;
}

}  // namespace engine
