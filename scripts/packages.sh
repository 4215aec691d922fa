# SPDX-License-Identifier: MIT
# Sourced by the scripts: the Debian packages a build needs, and a check
# that installs what is missing when run as root.
PERIPH_PACKAGES="cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev umockdev libumockdev-dev libncurses-dev abigail-tools valgrind iproute2 i2c-tools python3 python3-smbus2 python3-pytest mypy groff-base nlohmann-json3-dev"

# The board's cross builds (armhf and arm64), their tests under emulation.
PERIPH_BOARD_PACKAGES="g++-arm-linux-gnueabihf g++-aarch64-linux-gnu qemu-user"
# The sensor driver's test in a virtual machine.
PERIPH_KERNEL_PACKAGES="qemu-system-arm device-tree-compiler cpio dwarves"
# Building and checking the Debian packages.
PERIPH_RELEASE_PACKAGES="dpkg-dev file lintian devscripts dkms"
# The fuzz targets: clang with libFuzzer's runtime.
PERIPH_FUZZ_PACKAGES="clang libclang-rt-14-dev"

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
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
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
        DEBIAN_FRONTEND=noninteractive apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "libc6:$arch" "libstdc++6:$arch" "libumockdev0:$arch"
    fi
    downloads=$(mktemp -d)
    chmod 755 "$downloads"
    (cd "$downloads" && apt-get download -qq "libumockdev-dev:$arch" "umockdev:$arch" "libglib2.0-dev:$arch")
    rm -rf "$dir"
    mkdir -p "$dir"
    for deb in "$downloads"/*.deb; do
        dpkg-deb -x "$deb" "$dir"
    done
    rm -rf "$downloads"
}
