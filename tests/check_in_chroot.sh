#!/bin/sh
# SPDX-License-Identifier: MIT
# Run inside a fresh chroot of a Debian release, as root: the packages in
# DIR installed with apt as a user installs them (their dependencies from
# the release), then used: a C program built against them (pkg-config and
# CMake), the Python hello world under boardsim, and the sensor driver
# built by DKMS against the release's kernel headers.
#   check_in_chroot.sh DIR
set -eu
dir=$1
cd "$dir"
export DEBIAN_FRONTEND=noninteractive
version=$(dpkg-deb -f libperiph1_*_amd64.deb Version)
if ! apt-get install -y -q ./libperiph1_*_amd64.deb ./libperiph-dev_*_amd64.deb ./periph-tools_*_amd64.deb \
    ./python3-periph_*_all.deb ./periph-sensor-dkms_*_all.deb gcc libc6-dev pkgconf cmake make \
    linux-headers-amd64 >apt.log 2>&1; then
    tail -n 30 apt.log
    exit 1
fi
echo "  installed: $(dpkg-query -W -f '${Package} ${Version}; ' libperiph1 libperiph-dev periph-tools python3-periph \
    periph-sensor-dkms dkms i2c-tools umockdev)"

# The consumer check asks pkg-config for the -I it would give a root of
# its own; /usr/include is the compiler's, which pkg-config leaves out.
PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 sh ./check_consumer.sh /usr cc ./c99_client.c "$dir/consumer" >consumer.log 2>&1 ||
    { cat consumer.log; exit 1; }
echo "  a C program built with pkg-config and with find_package(periph), and run"

echo "10000 quit" >quit.script
boardsim --headless --bus-khz 0 --script quit.script --log hello.jsonl --display 1:0x27:pcf8574:16x2 -- \
    /usr/bin/python3 /usr/share/doc/python3-periph/examples/hello.py >hello.log 2>&1 || { cat hello.log; exit 1; }
grep '"event":"frame"' hello.jsonl | tail -n 1 | grep -q '"line0":"Hello, world!   "' ||
    { echo "  the hello world did not show its text"; cat hello.log; exit 1; }
echo "  hello.py under boardsim: Hello, world!"

headers=$(ls -d /usr/src/linux-headers-*-amd64 | tail -n 1)
kernel=${headers#/usr/src/linux-headers-}
dkms build -m periph-sensor -v "$version" -k "$kernel" >dkms.log 2>&1 || { cat dkms.log; exit 1; }
ls "/var/lib/dkms/periph-sensor/$version/$kernel/x86_64/module/periph-sensor.ko"* >/dev/null ||
    { echo "  DKMS built no module for $kernel"; cat dkms.log; exit 1; }
echo "  DKMS built periph-sensor.ko for $kernel"
