#!/bin/sh
# SPDX-License-Identifier: MIT
# periph-sensor-dkms's postinst on a machine without the running kernel's
# headers: it says so and names what to install, and creates group gpio
# when it is missing. DKMS itself, uname, the group tools and the modules
# directory are stand-ins in a scratch folder.
#   check_dkms_postinst.sh POSTINST
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/modules/6.12.47+rpt-rpi-v8"
printf '#!/bin/sh\necho 6.12.47+rpt-rpi-v8\n' >"$scratch/bin/uname"
printf '#!/bin/sh\nexit 2\n' >"$scratch/bin/getent"
printf '#!/bin/sh\necho "groupadd $*" >>%s/calls\n' "$scratch" >"$scratch/bin/groupadd"
printf '#!/bin/sh\necho "dkms $*" >>%s/calls\n' "$scratch" >"$scratch/bin/common.postinst"
chmod 755 "$scratch/bin/"*
sed -e "s|/usr/lib/dkms/common.postinst|$scratch/bin/common.postinst|" -e "s|/lib/modules/|$scratch/modules/|" "$1" \
    >"$scratch/postinst"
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
# With the headers there, it says nothing of them.
ln -s / "$scratch/modules/6.12.47+rpt-rpi-v8/build"
PATH=$scratch/bin:$PATH sh "$scratch/postinst" configure "" >"$scratch/out"
if [ -s "$scratch/out" ]; then echo "FAILED - quiet with the headers installed"; cat "$scratch/out"; failed=1; else echo "ok - quiet with the headers installed"; fi
exit $failed
