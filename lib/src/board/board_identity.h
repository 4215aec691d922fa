// SPDX-License-Identifier: MIT
// What the running kernel shows of the board: the device tree's compatible
// list and the board's header GPIO chips in sysfs. boardInit and
// periph-probe both read the board through here.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "board/board.h"
#include "board/sysfs_file.h"

namespace periph {

struct FoundChip {
    std::string name;  // "gpiochip512"
    std::string label; // "pinctrl-bcm2711"
    long base = 0;     // its first global GPIO number
    bool byCompatible = false; // matched by its device's compatible, not its label
};

struct HeaderChips {
    // 0, or the errno of reading /sys/class/gpio (ENOENT: the kernel has no
    // GPIO sysfs, so there are no global GPIO numbers).
    int sysfsError = 0;
    std::array<std::optional<FoundChip>, kMaxHeaderChips> chips; // by the board's chip index
};

inline constexpr const char *kGpioClassDir = "/sys/class/gpio";

// The device tree's compatible list, from /sys/firmware/devicetree/base or
// /proc/device-tree; `path` tells which was read.
FileRead readCompatibleList(const char *&path);

// Finds each of the board's header chips among the gpiochips in sysfs.
HeaderChips findHeaderChips(const BoardType &board);

// "a\0b\0" -> "a, b", for messages; control bytes show as '?'.
std::string printableList(std::string_view list);

} // namespace periph
