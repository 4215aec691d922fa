// SPDX-License-Identifier: MIT
#include "board/board_identity.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace periph {
namespace {

constexpr const char *kCompatiblePaths[] = {
    "/sys/firmware/devicetree/base/compatible",
    "/proc/device-tree/compatible",
};

// One gpiochip with both of the keys findHeaderChips can match it by. Only the `found` part is
// handed on.
struct SysfsChip {
    FoundChip found;
    std::string compatible; // its device's of_node compatible list, "" if none
};

// Compares whole entries, so "brcm,bcm2711" is not found in a list that holds just
// "brcm,bcm2711-gpio". Looking for "b" in "a\0b\0", the first pass compares "a" and drops two
// bytes, and the second compares "b". An empty list matches nothing.
bool listHas(std::string_view list, std::string_view wanted) {
    while (!list.empty()) {
        const auto end = list.find('\0');
        if (list.substr(0, end) == wanted) {
            return true;
        }
        // The last entry may lack its NUL. npos + 1 wraps to 0, so going on would remove nothing
        // and loop forever.
        if (end == std::string_view::npos) {
            break;
        }
        list.remove_prefix(end + 1);
    }
    return false;
}

bool isOneOf(std::string_view value, std::span<const std::string_view> choices) {
    for (std::string_view choice : choices) {
        if (value == choice) {
            return true;
        }
    }
    return false;
}

// Every gpiochip in sysfs whose base can be read; errno when the class
// directory cannot be read.
int listChips(std::vector<SysfsChip> &chips) {
    // Owned, so that a failed allocation below does not leak the directory.
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(kGpioClassDir), ::closedir);
    if (dir == nullptr) {
        return errno;
    }
    while (const dirent *entry = ::readdir(dir.get())) {
        if (std::strncmp(entry->d_name, "gpiochip", 8) != 0) {
            continue;
        }
        const std::string chip = std::string(kGpioClassDir) + "/" + entry->d_name;
        const std::optional<long> base = readIntegerFile((chip + "/base").c_str());
        // Without a base the chip's lines have no global numbers, so it is left out and cannot be
        // matched.
        if (!base) {
            continue;
        }
        SysfsChip found;
        found.found.name = entry->d_name;
        found.found.base = *base;
        found.found.label = readSysfsText((chip + "/label").c_str());
        // Kept raw, because listHas needs the NULs between entries. A chip without a device-tree
        // node gets an empty list and can still be matched by its label.
        found.compatible = readSmallFile((chip + "/device/of_node/compatible").c_str(), 512).contents;
        chips.push_back(std::move(found));
    }
    return 0;
}

} // namespace

// `path` is set before each attempt, so after a failure of both it names the last one, the same
// one the returned error belongs to.
FileRead readCompatibleList(const char *&path) {
    FileRead compatible;
    for (const char *candidate : kCompatiblePaths) {
        path = candidate;
        compatible = readSmallFile(candidate);
        if (compatible.errorNumber == 0) {
            break;
        }
    }
    return compatible;
}

HeaderChips findHeaderChips(const BoardType &board) {
    HeaderChips result;
    std::vector<SysfsChip> chips;
    // On an error the vector stays empty, so every slot below stays empty too; sysfsError tells
    // this apart from a chip that was not found.
    result.sysfsError = listChips(chips);
    for (std::size_t index = 0; index < board.chips.size(); ++index) {
        const GpioChipId &wanted = board.chips[index];
        // All chips are tried by compatible before any is tried by label, so a label match on an
        // early chip cannot displace a compatible match on a later one.
        for (const SysfsChip &chip : chips) {
            for (std::string_view compatible : wanted.compatibles) {
                // A filled slot is not overwritten: the first match in directory order stays.
                if (!result.chips[index] && listHas(chip.compatible, compatible)) {
                    result.chips[index] = chip.found;
                    result.chips[index]->byCompatible = true;
                }
            }
        }
        for (const SysfsChip &chip : chips) {
            // Reached with an empty slot only when no compatible matched; byCompatible then keeps
            // its default of false.
            if (!result.chips[index] && isOneOf(chip.found.label, wanted.labels)) {
                result.chips[index] = chip.found;
            }
        }
    }
    return result;
}

std::string printableList(std::string_view list) {
    while (!list.empty() && list.back() == '\0') {
        list.remove_suffix(1);
    }
    std::string text;
    for (char c : list) {
        if (c == '\0') {
            text += ", ";
        } else {
            // Without the cast, bytes from 0x80 up would be negative where char is signed and turn
            // into '?'.
            text += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return text;
}

} // namespace periph
