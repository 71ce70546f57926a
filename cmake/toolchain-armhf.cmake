# 32-bit ARM (armv7, hard float): 4-byte pointers, size_t and long, unsigned char.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QN_TRIPLET arm-linux-gnueabihf)
set(QN_DEB_ARCH armhf)
# GCC notes on every std::vector<double> call that its ABI changed in GCC 7.1,
# which matters only when linking code built before that.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-cross.cmake)
