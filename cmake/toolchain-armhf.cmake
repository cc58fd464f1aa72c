# Cross build for 32-bit ARM Linux with hardware floating point (armhf: a
# Raspberry Pi with a 32-bit system, other ARMv7 boards): cmake
# -DCMAKE_TOOLCHAIN_FILE=this file.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(QUORVEX_CROSS_TRIPLET arm-linux-gnueabihf)
set(QUORVEX_CROSS_ARCH armhf)
set(QUORVEX_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
