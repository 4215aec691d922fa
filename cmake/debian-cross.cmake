# SPDX-License-Identifier: MIT
# What every cross build with a Debian cross compiler shares. The toolchain
# file sets CMAKE_SYSTEM_PROCESSOR, PERIPH_TARGET_TRIPLET (the compiler's
# prefix and sysroot, /usr/<triplet>) and PERIPH_QEMU (the emulator).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${PERIPH_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PERIPH_TARGET_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${PERIPH_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Once the target's multiarch libraries are installed (libc6:armhf, say), the
# emulated loader would find libraries through the host's cache and mix
# another C library into the run; the sysroot's libraries come first, so a
# test gives the same result whatever else is installed.
set(PERIPH_EMULATOR_LIBRARY_PATH /usr/${PERIPH_TARGET_TRIPLET}/lib)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PERIPH_QEMU} -L /usr/${PERIPH_TARGET_TRIPLET}
    -E LD_LIBRARY_PATH=${PERIPH_EMULATOR_LIBRARY_PATH})
