# SPDX-License-Identifier: MIT
# Cross build for the board: 32-bit ARMv7-A, hard-float calling convention,
# with Debian's arm-linux-gnueabihf compiler (its defaults: -march=armv7-a+fp
# -mfloat-abi=hard -mthumb). Tests run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(PERIPH_TARGET_TRIPLET arm-linux-gnueabihf)
set(PERIPH_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
