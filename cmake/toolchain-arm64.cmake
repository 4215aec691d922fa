# SPDX-License-Identifier: MIT
# Cross build for the 64-bit images of the boards (Raspberry Pi OS arm64, the
# default on the Pi 3, 4 and 5), with Debian's aarch64-linux-gnu compiler.
# Tests run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PERIPH_TARGET_TRIPLET aarch64-linux-gnu)
set(PERIPH_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
