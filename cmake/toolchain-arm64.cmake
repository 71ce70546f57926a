# 64-bit ARM (aarch64): unsigned char.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QN_TRIPLET aarch64-linux-gnu)
set(QN_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-cross.cmake)
