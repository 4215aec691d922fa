#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build tree into a scratch prefix, then builds and runs a C99
# program against it three ways (plain flags, pkg-config and find_package),
# and runs an installed program.
set -eu
build=$1 prefix=$2 cc=$3 source=$4
extra=${5:-}      # the build's own C flags (sanitizers)
emulator=${6:-}   # how to run a program built for another machine (qemu-arm -L ...)
toolchain=${7:-}  # the build's CMake toolchain file, when cross-compiling
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
# Every installed file belongs to a component, so the packages (one per
# component) carry all of them.
rm -rf "$prefix.components"
for component in runtime development programs dkms python; do
    cmake --install "$build" --prefix "$prefix.components" --component "$component" >/dev/null
done
all=$(cd "$prefix" && find . ! -type d | sort)
split=$(cd "$prefix.components" && find . ! -type d | sort)
rm -rf "$prefix.components"
test "$all" = "$split" || {
    echo "installed without a component:"; echo "$all" > "$prefix.all"; echo "$split" | diff "$prefix.all" - ; exit 1; }
libdir=$(find "$prefix" -name 'libperiph.so.1' -printf '%h\n' | head -n 1)
test -L "$libdir/libperiph.so" && test -L "$libdir/libperiph.so.1" || { echo "SONAME links missing"; exit 1; }
soname=$(readelf -d "$libdir/libperiph.so" | sed -n 's/.*SONAME.*\[\(.*\)\].*/\1/p')
test "$soname" = libperiph.so.1 || { echo "SONAME is '$soname'"; exit 1; }

flags="-std=c99 -Wall -Wextra -Werror -pedantic $extra"
"$cc" $flags -I"$prefix/include" "$source" -L"$libdir" -lperiph -Wl,-rpath,"$libdir" -o "$prefix/client"
$emulator "$prefix/client"

# The installed examples build as their comments say, strict C99.
for example in "$prefix"/share/doc/libperiph-dev/examples/*.c; do
    test -f "$example" || { echo "no examples installed"; exit 1; }
    "$cc" $flags -I"$prefix/include" "$example" -L"$libdir" -lperiph -o "$prefix/example" ||
        { echo "$example does not build with $flags"; exit 1; }
done

"$(dirname "$0")/check_consumer.sh" "$prefix" "$cc" "$source" "$prefix/consumer" "$extra" "$emulator" "$toolchain"

# The programs find the library through their relative run path, with no
# LD_LIBRARY_PATH: bannerdemo starts (and, with no board here, says so)
# instead of failing to load.
status=0
output=$(env -u LD_LIBRARY_PATH $emulator "$prefix/bin/bannerdemo" 2>&1) || status=$?
test "$status" -eq 255 && test "$output" = "Fail to init board" || {
    echo "installed bannerdemo: status $status, output: $output"; exit 1; }

# The installed boardsim finds its guard relative to itself, under this
# prefix (not the one configured), and runs nothing without it. (A
# sanitizer build's boardsim needs its runtime preloaded first, as its
# tests give it: the plain builds run this.)
if test -x "$prefix/bin/boardsim" && test -z "$emulator" && test -z "$extra"; then
    status=0
    output=$("$prefix/bin/boardsim" --headless --display 1:0x27:pcf8574:16x2 -- \
        /bin/sh -c 'case "$LD_PRELOAD" in *"'"$prefix"'"/lib*/periph/boardsim-guard.so:*) exit 0;; esac; exit 9' 2>&1) ||
        status=$?
    test "$status" -eq 0 || { echo "installed boardsim ran without its guard: status $status, output: $output"; exit 1; }
    alone=$prefix.alone/bin
    rm -rf "$prefix.alone" && mkdir -p "$alone"
    cp "$prefix/bin/boardsim" "$alone/boardsim"
    status=0
    output=$("$alone/boardsim" --headless --display 1:0x27:pcf8574:16x2 -- /bin/true 2>&1) || status=$?
    rm -r "$prefix.alone"
    case "$status $output" in
    "70 boardsim: its guard, boardsim-guard.so, is missing (looked for $alone/boardsim-guard.so, $alone/../"*"): without it a program would meet what umockdev cannot emulate; install boardsim whole"*) ;;
    *) echo "boardsim without its guard: status $status, output: $output"; exit 1 ;;
    esac
fi

# Under a prefix of its own the install says where the Python package went
# (where Debian's python3 then imports it from) and what to copy where for
# udev and DKMS, which read nothing under it. (The driver's source and the
# Python package come with the native build only.)
if test -f "$prefix/lib/udev/rules.d/60-periph-sensor.rules"; then
    output=$(cmake --install "$build" --prefix "$prefix" --component dkms)
    case $output in
    *"periph: udev reads no rules from $prefix/lib/udev/rules.d, nor DKMS sources from $prefix/src: for the sensor driver, sudo cp $prefix/lib/udev/rules.d/60-periph-sensor.rules /etc/udev/rules.d/"*) ;;
    *) echo "the install under $prefix says nothing of udev and DKMS: $output"; exit 1 ;;
    esac
fi
if test -z "$emulator" && test -z "$extra" && test -x /usr/bin/python3; then
    output=$(cmake --install "$build" --prefix "$prefix" --component python)
    site=$(echo "$output" | sed -n 's/.*python3 finds it with PYTHONPATH=//p')
    test -n "$site" && test -f "$site/periph/__init__.py" || {
        echo "the install under $prefix does not say where the Python package is: $output"; exit 1; }
    version=$(PYTHONPATH=$site PERIPH_LIBRARY=$libdir/libperiph.so.1 /usr/bin/python3 -c 'import periph; print(periph.__file__)')
    test "$version" = "$site/periph/__init__.py" || { echo "python3 imports periph from $version, not $site"; exit 1; }
fi
