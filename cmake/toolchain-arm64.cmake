# SPDX-License-Identifier: MIT
# Cross build for the 64-bit images of the boards (Raspberry Pi OS arm64, the
# default on the Pi 3, 4 and 5), with Debian's aarch64-linux-gnu compiler.
# Tests run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PERIPH_TARGET_TRIPLET aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Once arm64 multiarch libraries are installed (libc6:arm64), the emulated
# loader would find libraries through the host's cache and mix another C
# library into the run; the sysroot's libraries come first, so a test gives
# the same result whatever else is installed.
set(PERIPH_EMULATOR_LIBRARY_PATH /usr/aarch64-linux-gnu/lib)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=${PERIPH_EMULATOR_LIBRARY_PATH})
