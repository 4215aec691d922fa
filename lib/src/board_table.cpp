/*
 * Holds the supported boards as constant tables and finds the one that a device tree's compatible
 * list names. Each entry ties compatible names to the labels of the GPIO controller and to a
 * header map, which both boards share. The entries only refer to the arrays above them, so those
 * need static storage, and a pointer returned by the lookup stays valid for the life of the
 * program.
 */
#include "board.h"

namespace periph {
namespace {

// Raspberry Pi 2/3 (and the virtual board): BCM line offsets by physical pin.
constexpr HeaderMap kPi40PinHeader = {
    -1, -1, //  1 3V3,   2 5V
    2,  -1, //  3 GPIO2, 4 5V
    3,  -1, //  5 GPIO3, 6 GND
    4,  14, //  7 GPIO4, 8 GPIO14
    -1, 15, //  9 GND,  10 GPIO15
    17, 18, // 11,      12
    27, -1, // 13,      14 GND
    22, 23, // 15,      16
    -1, 24, // 17 3V3,  18
    10, -1, // 19,      20 GND
    9,  25, // 21,      22
    11, 8,  // 23,      24
    -1, 7,  // 25 GND,  26
    0,  1,  // 27 ID_SD, 28 ID_SC (GPIO0/1)
    5,  -1, // 29,      30 GND
    6,  12, // 31,      32
    13, -1, // 33,      34 GND
    19, 16, // 35,      36
    26, 20, // 37,      38
    -1, 21, // 39 GND,  40
};

// Besides the models, two SoC names are listed, so a board with an unlisted model name is still
// accepted when its list contains one of them.
constexpr std::string_view kPiCompatibles[] = {
    "raspberrypi,2-model-b", "raspberrypi,3-model-b", "raspberrypi,3-model-b-plus",
    "raspberrypi,3-model-a-plus", "brcm,bcm2836", "brcm,bcm2837",
};
// identifyBoard shows the first label when no chip matches, so this list must not be empty.
constexpr std::string_view kPiGpioLabels[] = {"pinctrl-bcm2835", "pinctrl-bcm2836",
                                              "pinctrl-bcm2837"};

constexpr std::string_view kVirtualCompatibles[] = {"periph,virtual-board"};
constexpr std::string_view kVirtualGpioLabels[] = {"periph-virtual-gpio"};

constexpr BoardType kBoards[] = {
    {"Raspberry Pi 2/3", kPiCompatibles, kPiGpioLabels, &kPi40PinHeader},
    {"periph virtual board", kVirtualCompatibles, kVirtualGpioLabels, &kPi40PinHeader},
};

} // namespace

std::span<const BoardType> supportedBoards() { return kBoards; }

// The outer loop walks the device tree's list, so its order decides before the table's does. For
// "x\0brcm,bcm2837\0" the first pass finds nothing for "x", and the second returns the "Raspberry
// Pi 2/3" entry. Names must match in full.
const BoardType *findBoard(std::string_view compatibleList) {
    while (!compatibleList.empty()) {
        const auto end = compatibleList.find('\0');
        const std::string_view entry = compatibleList.substr(0, end);
        for (const BoardType &board : kBoards) {
            for (std::string_view compatible : board.compatibles) {
                if (entry == compatible) {
                    return &board;
                }
            }
        }
        // Ends the walk after a last entry without a NUL; npos + 1 would wrap to 0 and the loop
        // would never advance.
        if (end == std::string_view::npos) {
            break;
        }
        compatibleList.remove_prefix(end + 1);
    }
    return nullptr;
}

} // namespace periph
