#pragma once

#include <jni.h>

#include <string>
#include <vector>

namespace engine {

// The desktop's stand-in for the platform's Java side: the process's Java
// virtual machine, made from Debian's OpenJDK with a class path. A process
// can make one only, ever (not even after destroying it), so it lives until
// the process ends.
class JavaVmLauncher {
public:
    // The virtual machine, made by the first call with classPath (folders
    // and jars, ':'-separated). A later call with the same class path gives
    // the same machine; with another, or when it cannot be made, null and a
    // one-line error. extraOptions are further options as the JNI takes
    // them (-Xcheck:jni, a vfprintf hook), used by the first call only.
    static JavaVM* start(const std::string& classPath, std::string& error,
                         const std::vector<JavaVMOption>& extraOptions = {});
};

}  // namespace engine
