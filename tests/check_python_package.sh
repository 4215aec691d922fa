#!/bin/sh
# SPDX-License-Identifier: MIT
# The Python package as the Debian packages install it: python3-periph and
# the library unpacked into a scratch root, where Debian's python3 imports
# it (the library found by its SONAME, as on a board), Debian's py3compile
# byte-compiles it as postinst does, and the README's hello world shows its
# text under boardsim. Each architecture's set must carry the library that
# python3-periph depends on.
set -eu
out=$1 boardsim=$2
python_deb=$(ls "$out"/python3-periph_*_all.deb)
version=$(dpkg-deb -f "$python_deb" Version)
depends=$(dpkg-deb -f "$python_deb" Depends)
[ "$depends" = "python3:any, libperiph1 (>= $version), libperiph1 (<< $version.1~)" ] ||
    { echo "python3-periph depends on: $depends"; exit 1; }
for arch in amd64 armhf arm64; do
    [ -f "$out/libperiph1_${version}_$arch.deb" ] || { echo "no libperiph1 $version for $arch"; exit 1; }
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$python_deb" "$root"
dpkg-deb -x "$out/libperiph1_${version}_amd64.deb" "$root"
libdir=$(find "$root" -name libperiph.so.1 -printf '%h\n' | head -n 1)
site=$root/usr/lib/python3/dist-packages
unset PERIPH_LIBRARY
export PYTHONPATH="$site" LD_LIBRARY_PATH="$libdir" PYTHONDONTWRITEBYTECODE=1

# Imported from the scratch root, with the library of the scratch root.
loaded=$(/usr/bin/python3 -c '
import periph, periph._library
maps = open("/proc/self/maps").read().split()
print(periph.__version__, periph.__file__, [p for p in maps if "/libperiph.so." in p][0])')
echo "  import periph: $loaded"
case $loaded in
"$version $site/periph/__init__.py $(realpath "$libdir/libperiph.so.1")") ;;
*) echo "  not the package and library of the scratch root"; exit 1 ;;
esac

# Byte-compiled by Debian's tool.
py3compile "$site/periph"
compiled=$(find "$site/periph/__pycache__" -name '*.pyc' | wc -l)
modules=$(find "$site/periph" -maxdepth 1 -name '*.py' | wc -l)
[ "$compiled" -eq "$modules" ] || { echo "  py3compile wrote $compiled of $modules modules"; exit 1; }
echo "  py3compile: $compiled modules"

# The hello world, as the package's examples carry it.
log=$root/hello.jsonl
echo "10000 quit" > "$root/quit.script"
"$boardsim" --headless --bus-khz 0 --script "$root/quit.script" --log "$log" --display 1:0x27:pcf8574:16x2 -- \
    /usr/bin/python3 "$root/usr/share/doc/python3-periph/examples/hello.py"
if ! grep '"event":"frame"' "$log" | tail -n 1 | grep -q '"line0":"Hello, world!   "'; then
    echo "  the hello world did not show its text"
    exit 1
fi
echo "  hello.py under boardsim: Hello, world!"
