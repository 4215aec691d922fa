// boardInit and pintoGPIO: the board is identified once, from the device
// tree, and its connector map and GPIO base are kept for pintoGPIO.
#include "board.h"

#include <dirent.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "export.h"
#include "last_error.h"
#include "periph.h"
#include "sysfs_file.h"

namespace periph {
namespace {

// Tried in this order by identifyBoard, which stops at the first path that reads without an error.
constexpr const char *kCompatiblePaths[] = {
    "/sys/firmware/devicetree/base/compatible",
    "/proc/device-tree/compatible",
};
constexpr const char *kGpioClassDir = "/sys/class/gpio";

// A null type means that no board is identified, and pintoGPIO answers -1 in that state. The
// pointer leads into the constant board table, so nothing here owns or frees it.
struct ActiveBoard {
    const BoardType *type = nullptr;
    long gpioBase = 0;
};

ActiveBoard activeBoard;

// "a\0b\0" -> "a, b", for messages; control bytes show as '?'.
std::string printableList(std::string_view list) {
    // The list ends in a NUL of its own; left in place, it would put a stray ", " after the last
    // name.
    while (!list.empty() && list.back() == '\0') {
        list.remove_suffix(1);
    }
    std::string text;
    for (char c : list) {
        if (c == '\0') {
            text += ", ";
        } else {
            // The cast matters where char is signed: bytes from 0x80 up would be negative there,
            // compare below 0x20 and be shown as '?'.
            text += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return text;
}

bool isOneOf(std::string_view value, std::span<const std::string_view> choices) {
    for (std::string_view choice : choices) {
        if (value == choice) {
            return true;
        }
    }
    return false;
}

// The base GPIO number of the gpiochip whose label is one of the board's.
std::optional<long> findGpioBase(const BoardType &board) {
    // Owned, so that a failed allocation below does not leak the directory.
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(kGpioClassDir), ::closedir);
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::optional<long> base;
    while (const dirent *entry = ::readdir(dir.get())) {
        // The class directory also holds entries such as "export" and "gpio17"; comparing eight
        // characters leaves just the chips, whatever number follows.
        if (std::strncmp(entry->d_name, "gpiochip", 8) != 0) {
            continue;
        }
        const std::string chip = std::string(kGpioClassDir) + "/" + entry->d_name;
        FileRead label = readSmallFile((chip + "/label").c_str(), 128);
        // sysfs ends the label with a newline, which would defeat the exact comparison below.
        while (!label.contents.empty() && label.contents.back() == '\n') {
            label.contents.pop_back();
        }
        if (label.errorNumber == 0 && isOneOf(label.contents, board.gpioLabels)) {
            base = readIntegerFile((chip + "/base").c_str());
            // A chip with the right label but an unreadable base does not end the search; a later
            // chip may still match.
            if (base) {
                break;
            }
        }
    }
    return base;
}

int identifyBoard() {
    FileRead compatible;
    for (const char *path : kCompatiblePaths) {
        compatible = readSmallFile(path);
        if (compatible.errorNumber == 0) {
            break;
        }
    }
    // When both paths fail, the error reported is that of the last one tried.
    if (compatible.errorNumber != 0) {
        setLastError("Cannot identify the board: no device tree compatible (%s(%d))",
                     ErrorText(compatible.errorNumber).c_str(), compatible.errorNumber);
        return -1;
    }
    const BoardType *board = findBoard(compatible.contents);
    if (board == nullptr) {
        setLastError("Unsupported board: %s", printableList(compatible.contents).c_str());
        return -1;
    }
    const std::optional<long> base = findGpioBase(*board);
    if (!base) {
        setLastError("%s: GPIO controller %s not found in %s", std::string(board->name).c_str(),
                     std::string(board->gpioLabels.front()).c_str(), kGpioClassDir);
        return -1;
    }
    // Stored as the last step, so a failure above leaves the empty state that boardInit set.
    activeBoard = {board, *base};
    return 0;
}

} // namespace
} // namespace periph

PERIPH_API int boardInit(void) {
    periph::emptyLastError();
    // Forgets the earlier board first: if this call fails, pintoGPIO returns -1 instead of
    // answering from stale data.
    periph::activeBoard = {};
    try {
        return periph::identifyBoard();
    } catch (...) { // out of memory while reading the device tree
        setLastError("Cannot identify the board: out of memory");
        return -1;
    }
}

PERIPH_API int pintoGPIO(int pin) {
    const periph::ActiveBoard &board = periph::activeBoard;
    if (board.type == nullptr || pin < 1 || pin > periph::kHeaderPins) {
        return -1;
    }
    // Physical pins count from 1 and the map from 0. With a base of 512, pin 11 reads index 10,
    // finds offset 17 and gives 529; pin 6 is ground, holds -1 and gives -1.
    const int offset = (*board.type->header)[static_cast<std::size_t>(pin - 1)];
    return offset < 0 ? -1 : static_cast<int>(board.gpioBase + offset);
}
