#!/bin/sh
# SPDX-License-Identifier: MIT
# periph-sensor-dkms's postinst: on a machine without the running kernel's
# headers it says so and names what to install, and creates group gpio
# when it is missing; where DKMS built the module for the running kernel,
# it loads it once, and says so when that fails. DKMS itself, uname, the
# group and module tools and the modules directory are stand-ins in a
# scratch folder.
# The #DEBHELPER# line stands for what dh_dkms puts there: DKMS's own
# postinst, which adds, builds and installs the module.
#   check_dkms_postinst.sh POSTINST VERSION
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/modules/6.12.47+rpt-rpi-v8"
printf '#!/bin/sh\necho 6.12.47+rpt-rpi-v8\n' >"$scratch/bin/uname"
printf '#!/bin/sh\nexit 2\n' >"$scratch/bin/getent"
printf '#!/bin/sh\necho "groupadd $*" >>%s/calls\n' "$scratch" >"$scratch/bin/groupadd"
printf '#!/bin/sh\necho "dkms $*" >>%s/calls\n' "$scratch" >"$scratch/bin/common.postinst"
# No module for the running kernel yet: modinfo finds none; modprobe
# records its call and fails when asked to.
printf '#!/bin/sh\n[ -e %s/built ]\n' "$scratch" >"$scratch/bin/modinfo"
printf '#!/bin/sh\necho "modprobe $*" >>%s/calls\n[ ! -e %s/refuse ]\n' "$scratch" "$scratch" >"$scratch/bin/modprobe"
printf '#!/bin/sh\necho "udevadm $*" >>%s/calls\n' "$scratch" >"$scratch/bin/udevadm"
chmod 755 "$scratch/bin/"*
sed -e "s|^#DEBHELPER#\$|[ \"\$1\" != configure ] \|\| $scratch/bin/common.postinst periph-sensor $2 /usr/share/periph-sensor-dkms \"\" \"\$2\"|" \
    -e "s|/lib/modules/|$scratch/modules/|" "$1" >"$scratch/postinst"
grep -q "common.postinst periph-sensor $2 " "$scratch/postinst" || { echo "FAILED - no #DEBHELPER# line in $1"; exit 1; }
failed=0
expect() { # WHAT: the last command's output has it
    if grep -qF -- "$1" "$scratch/out"; then echo "ok - $1"; else echo "FAILED - $1"; failed=1; fi
}
PATH=$scratch/bin:$PATH sh "$scratch/postinst" configure "" >"$scratch/out"
cat "$scratch/calls" >>"$scratch/out"
expect "no module was built for the running kernel, 6.12.47+rpt-rpi-v8"
expect "sudo apt install linux-headers-6.12.47+rpt-rpi-v8"
expect "sudo dkms autoinstall"
expect "groupadd --system gpio"
expect "dkms periph-sensor"
if grep -q "^modprobe" "$scratch/calls"; then echo "FAILED - no module to load, yet modprobe ran"; failed=1; else echo "ok - no module, no modprobe"; fi
# With the headers there, it says nothing of them.
ln -s / "$scratch/modules/6.12.47+rpt-rpi-v8/build"
PATH=$scratch/bin:$PATH sh "$scratch/postinst" configure "" >"$scratch/out"
if [ -s "$scratch/out" ]; then echo "FAILED - quiet with the headers installed"; cat "$scratch/out"; failed=1; else echo "ok - quiet with the headers installed"; fi
# DKMS built the module for the running kernel: it is loaded once, after
# udev has read the new rule; a load that fails is reported, not fatal.
touch "$scratch/built"
rm -f "$scratch/calls"
PATH=$scratch/bin:$PATH sh "$scratch/postinst" configure "" >"$scratch/out"
cat "$scratch/calls" >>"$scratch/out"
expect "udevadm control --reload-rules"
expect "modprobe periph-sensor"
if [ "$(sed -n '/^\(udevadm\|modprobe\)/p' "$scratch/calls" | head -n 1)" = "udevadm control --reload-rules" ]; then
    echo "ok - udev reads the rule before the module loads"
else
    echo "FAILED - udev reads the rule before the module loads"; failed=1
fi
touch "$scratch/refuse"
status=0
PATH=$scratch/bin:$PATH sh "$scratch/postinst" configure "" >"$scratch/out" || status=$?
if [ "$status" -eq 0 ]; then echo "ok - a module that does not load fails no install"; else echo "FAILED - status $status"; failed=1; fi
expect "the module could not be loaded now; it loads when /dev/sensor is first opened after the next boot"
exit $failed
