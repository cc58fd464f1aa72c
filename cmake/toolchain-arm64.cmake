# Cross build for 64-bit ARM Linux (arm64: a Raspberry Pi 3, 4 or 5 with a
# 64-bit system, other ARMv8 boards): cmake -DCMAKE_TOOLCHAIN_FILE=this file.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUORVEX_CROSS_TRIPLET aarch64-linux-gnu)
set(QUORVEX_CROSS_ARCH arm64)
set(QUORVEX_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
