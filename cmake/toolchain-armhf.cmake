# SPDX-License-Identifier: MIT
# Cross build for the board: 32-bit ARMv7-A, hard-float calling convention,
# with Debian's arm-linux-gnueabihf compiler (its defaults: -march=armv7-a+fp
# -mfloat-abi=hard -mthumb). Tests run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(PERIPH_TARGET_TRIPLET arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Once armhf multiarch libraries are installed (libc6:armhf), the emulated
# loader would find libraries through the host's cache and mix another C
# library into the run; the sysroot's libraries come first, so a test gives
# the same result whatever else is installed.
set(PERIPH_EMULATOR_LIBRARY_PATH /usr/arm-linux-gnueabihf/lib)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=${PERIPH_EMULATOR_LIBRARY_PATH})
