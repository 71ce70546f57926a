# Shared by the device toolchains: Debian's cross compiler for QN_TRIPLET and
# the libraries of the same Debian architecture (QN_DEB_ARCH), installed
# beside the build machine's own as PACKAGE:ARCH (make cross-test does that).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QN_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QN_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QN_TRIPLET})
set(PKG_CONFIG_EXECUTABLE ${QN_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target's libraries")

# Headers and libraries of the target only; programs (python3, javac) the
# build machine's own.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's JVM for jni.h and libjvm; the build machine's javac and jar
# make the tests' and examples' Java classes (bytecode is the same for all).
set(JAVA_HOME /usr/lib/jvm/java-17-openjdk-${QN_DEB_ARCH})
set(Java_JAVAC_EXECUTABLE /usr/bin/javac CACHE FILEPATH "")
set(Java_JAR_EXECUTABLE /usr/bin/jar CACHE FILEPATH "")
set(Java_JAVA_EXECUTABLE /usr/bin/java CACHE FILEPATH "")

# The test programs run through binfmt_misc and qemu-user (make cross-test
# registers it), so a test that starts qnrun starts the target's qnrun too.
# QN_EMULATED tells the tests that cannot hold under the emulator to skip.
set(QN_EMULATED ON CACHE BOOL "the tests run under qemu-user")
