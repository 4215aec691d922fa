# SPDX-License-Identifier: MIT
# Sourced by the scripts: the Debian packages a build needs, and a check
# that installs what is missing when run as root.
PERIPH_PACKAGES="cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev umockdev libumockdev-dev libncurses-dev abigail-tools valgrind iproute2"

# The board's cross builds (armhf and arm64), their tests under emulation.
PERIPH_BOARD_PACKAGES="g++-arm-linux-gnueabihf g++-aarch64-linux-gnu qemu-user"
# Building and checking the Debian packages.
PERIPH_RELEASE_PACKAGES="dpkg-dev file lintian devscripts"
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
