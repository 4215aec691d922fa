#!/bin/sh
# Installs the build tree into a scratch prefix, then builds and runs a C99
# program against it three ways: plain flags, pkg-config and find_package.
set -eu
build=$1 prefix=$2 cc=$3 source=$4
extra=${5:-}      # the build's own C flags (sanitizers)
emulator=${6:-}   # how to run a program built for another machine (qemu-arm -L ...)
toolchain=${7:-}  # the build's CMake toolchain file, when cross-compiling
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(find "$prefix" -name 'libperiph.so.1' -printf '%h\n' | head -n 1)
test -L "$libdir/libperiph.so" && test -L "$libdir/libperiph.so.1" || { echo "SONAME links missing"; exit 1; }
soname=$(readelf -d "$libdir/libperiph.so" | sed -n 's/.*SONAME.*\[\(.*\)\].*/\1/p')
test "$soname" = libperiph.so.1 || { echo "SONAME is '$soname'"; exit 1; }

flags="-std=c99 -Wall -Wextra -Werror -pedantic $extra"
"$cc" $flags -I"$prefix/include" "$source" -L"$libdir" -lperiph -Wl,-rpath,"$libdir" -o "$prefix/client"
$emulator "$prefix/client"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
"$cc" $flags $(pkg-config --cflags periph) "$source" $(pkg-config --libs periph) \
  -Wl,-rpath,"$libdir" -o "$prefix/client-pc"
$emulator "$prefix/client-pc"

mkdir -p "$prefix/consumer"
cp "$source" "$prefix/consumer/client.c"
cat > "$prefix/consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer C)
find_package(periph 1 REQUIRED)
add_executable(client client.c)
set_target_properties(client PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
target_compile_options(client PRIVATE -Wall -Wextra -Werror -pedantic)
target_link_libraries(client PRIVATE periph::periph)
CMAKE
cmake -S "$prefix/consumer" -B "$prefix/consumer/build" -Dperiph_DIR="$libdir/cmake/periph" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$extra" -DCMAKE_BUILD_RPATH="$libdir" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} >/dev/null
cmake --build "$prefix/consumer/build" >/dev/null
$emulator "$prefix/consumer/build/client"
