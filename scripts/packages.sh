# SPDX-License-Identifier: MIT
# Sourced by the scripts: the Debian packages a build needs, and a check
# that installs what is missing when run as root.
PERIPH_PACKAGES="cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev umockdev libumockdev-dev libncurses-dev abigail-tools valgrind iproute2 i2c-tools python3 python3-smbus2 python3-pytest mypy groff-base nlohmann-json3-dev"

# The board's cross builds (armhf and arm64), their tests under emulation.
PERIPH_BOARD_PACKAGES="g++-arm-linux-gnueabihf g++-aarch64-linux-gnu qemu-user"
# The sensor driver's test in a virtual machine.
PERIPH_KERNEL_PACKAGES="qemu-system-arm device-tree-compiler cpio dwarves kmod"
# Building and checking the Debian packages.
PERIPH_RELEASE_PACKAGES="dpkg-dev debhelper dh-dkms dh-python file lintian devscripts dkms mmdebstrap"
# The fuzz targets: clang with libFuzzer's runtime.
PERIPH_FUZZ_PACKAGES="clang libclang-rt-14-dev"

# Debian's archive, as this machine's sources give it (nothing where they
# name none).
periph_debian_archive() {
    local archive
    archive=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
    [ -n "$archive" ] ||
        archive=$(sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) bookworm .*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1)
    echo "$archive"
}

# The package manager's locks, which another apt, or unattended-upgrades on
# a freshly installed board, may hold for minutes.
PERIPH_APT_LOCKS="/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock"
# How long to wait for them, in seconds.
PERIPH_APT_LOCK_WAIT=${PERIPH_APT_LOCK_WAIT:-600}

# periph_lock_holder FILE: the pid of a process that holds a lock on FILE
# (any kind, as /proc/locks lists them), or nothing.
periph_lock_holder() {
    [ -e "$1" ] || return 0
    local id
    # /proc/locks names a file as MAJOR:MINOR:INODE, the numbers in hex, hex, decimal.
    id=$(stat -L -c '%Hd %Ld %i' "$1" | { read -r major minor inode; printf '%02x:%02x:%s' "$major" "$minor" "$inode"; })
    awk -v id="$id" '$0 ~ /->/ { next } { for (i = 1; i <= NF; i++) if ($i == id) { print $(i - 1); exit } }' /proc/locks
}

# periph_wait_for_locks FILE...: returns once no process holds a lock on any
# FILE, saying whom it waits for; fails after $PERIPH_APT_LOCK_WAIT seconds.
periph_wait_for_locks() {
    local waited=0 told="" lock holder
    for lock in "$@"; do
        while holder=$(periph_lock_holder "$lock") && [ -n "$holder" ]; do
            if [ "$waited" -ge "$PERIPH_APT_LOCK_WAIT" ]; then
                echo "Gave up after ${waited} s: $lock is still held by process $holder" \
                     "($(cat "/proc/$holder/comm" 2>/dev/null || echo gone)). Run this again once it has finished."
                return 1
            fi
            if [ "$told" != "$lock $holder" ]; then
                echo "Waiting for the package manager: $lock is held by process $holder" \
                     "($(cat "/proc/$holder/comm" 2>/dev/null || echo gone)), up to ${PERIPH_APT_LOCK_WAIT} s..."
                told="$lock $holder"
            fi
            sleep 1
            waited=$((waited + 1))
        done
    done
}

# periph_apt_get ARGS...: apt-get on the machine's own lists and packages,
# once the locks are free (and apt's own wait covers a race for the dpkg lock).
periph_apt_get() {
    periph_wait_for_locks $PERIPH_APT_LOCKS || return 1
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$PERIPH_APT_LOCK_WAIT" "$@"
}

periph_ensure_packages() {
    missing=""
    for package in $PERIPH_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $package"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Install them with:"
        echo "  sudo apt-get install -y$missing"
        exit 1
    fi
    echo "Installing:$missing"
    periph_apt_get update -qq
    # shellcheck disable=SC2086
    periph_apt_get install -y -qq --no-install-recommends $missing
}

# umockdev for an emulated target (armhf, arm64), so that the device tests
# run on the board's architecture: its libraries as multiarch packages, and
# its headers and preload library unpacked into build/umockdev-ARCH
# (installing its -dev packages for another architecture would remove the
# host's).
periph_target_umockdev() {
    arch=$1
    dir=build/umockdev-$arch
    installed=yes
    for package in libc6:$arch libstdc++6:$arch libumockdev0:$arch; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || installed=no
    done
    [ "$installed" = yes ] && [ -f "$dir/usr/include/umockdev-1.0/umockdev.h" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing umockdev for $arch. Install it with:"
        echo "  sudo dpkg --add-architecture $arch && sudo apt-get update &&" \
             "sudo apt-get install -y libc6:$arch libstdc++6:$arch libumockdev0:$arch"
        exit 1
    fi
    if [ "$installed" = no ]; then
        echo "Installing umockdev's libraries for $arch"
        dpkg --add-architecture "$arch"
        periph_apt_get update -qq
        periph_apt_get install -y -qq --no-install-recommends \
            "libc6:$arch" "libstdc++6:$arch" "libumockdev0:$arch"
    fi
    downloads=$(mktemp -d)
    chmod 755 "$downloads"
    (cd "$downloads" && periph_apt_get download -qq "libumockdev-dev:$arch" "umockdev:$arch" "libglib2.0-dev:$arch")
    rm -rf "$dir"
    mkdir -p "$dir"
    for deb in "$downloads"/*.deb; do
        dpkg-deb -x "$deb" "$dir"
    done
    rm -rf "$downloads"
}
