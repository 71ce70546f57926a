# 32-bit ARM (armv7, hard float): 4-byte pointers, size_t and long, unsigned char.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QN_TRIPLET arm-linux-gnueabihf)
set(QN_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-cross.cmake)
