#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds and runs a C99 program against an installed tree of the library
# (a cmake --install prefix, or packages unpacked with dpkg -x), through
# pkg-config and through CMake's find_package(periph).
set -eu
prefix=$1 cc=$2 source=$3 work=$4
extra=${5:-}      # the build's own C flags (sanitizers)
emulator=${6:-}   # how to run a program built for another machine (qemu-arm -L ...)
toolchain=${7:-}  # the build's CMake toolchain file, when cross-compiling
libdir=$(find "$prefix" -name 'libperiph.so.1' -printf '%h\n' | head -n 1)
test -n "$libdir" || { echo "no libperiph.so.1 below $prefix"; exit 1; }
pcdir=$(find "$prefix" -name periph.pc -printf '%h\n' | head -n 1)
cmakedir=$(find "$prefix" -name periphConfig.cmake -printf '%h\n' | head -n 1)
test -n "$pcdir" || { echo "no periph.pc below $prefix"; exit 1; }
test -n "$cmakedir" || { echo "no periphConfig.cmake below $prefix"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
flags="-std=c99 -Wall -Wextra -Werror -pedantic $extra"

# The .pc file names its prefix plainly: the prefix the tree was installed to,
# or /usr for the packages, which pkg-config finds under the scratch root
# through its sysroot.
export PKG_CONFIG_LIBDIR="$pcdir"
pcprefix=$(pkg-config --variable=prefix periph)
case $pcprefix in
"$prefix") ;;
/usr) export PKG_CONFIG_SYSROOT_DIR="$prefix" PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 ;;
*) echo "periph.pc: prefix=$pcprefix, neither $prefix nor /usr"; exit 1 ;;
esac
cflags=$(pkg-config --cflags periph | sed 's/ *$//')
expected="-I${PKG_CONFIG_SYSROOT_DIR:-}$pcprefix/include"
test "$cflags" = "$expected" || { echo "periph.pc: Cflags '$cflags', not $expected"; exit 1; }
"$cc" $flags $cflags "$source" $(pkg-config --libs periph) -Wl,-rpath,"$libdir" -o "$work/client-pc"
$emulator "$work/client-pc"

cp "$source" "$work/client.c"
cat > "$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer C)
find_package(periph 1 REQUIRED)
add_executable(client client.c)
set_target_properties(client PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
target_compile_options(client PRIVATE -Wall -Wextra -Werror -pedantic)
target_link_libraries(client PRIVATE periph::periph)
CMAKE
cmake -S "$work" -B "$work/build" -Dperiph_DIR="$cmakedir" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$extra" -DCMAKE_BUILD_RPATH="$libdir" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} >/dev/null
cmake --build "$work/build" >/dev/null
$emulator "$work/build/client"
