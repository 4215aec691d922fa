// SPDX-License-Identifier: MIT
// The supported boards. Adding one is one entry in kBoards (with the chips
// and header map it uses) and a fixture in the board tests.
#include "board/board.h"

namespace periph {
namespace {

constexpr PinLine k3V3{-1, 0, "3.3 V power"};
constexpr PinLine k5V{-1, 0, "5 V power"};
constexpr PinLine kGnd{-1, 0, "ground"};
constexpr PinLine line(std::uint16_t number, std::int8_t chip = 0) { return {chip, number, {}}; }

// Every Raspberry Pi with the 40-pin header: BCM line numbers by physical
// pin, all on the header's one GPIO chip. Pins 27/28 (ID_SD/ID_SC) are
// lines 0 and 1, meant for the HAT EEPROM but real GPIO lines.
constexpr HeaderMap kPi40PinHeader = {
    k3V3,     k5V,      //  1 3V3,      2 5V
    line(2),  k5V,      //  3 SDA1,     4 5V
    line(3),  kGnd,     //  5 SCL1,     6 GND
    line(4),  line(14), //  7,          8 TXD
    kGnd,     line(15), //  9 GND,     10 RXD
    line(17), line(18), // 11,         12
    line(27), kGnd,     // 13,         14 GND
    line(22), line(23), // 15,         16
    k3V3,     line(24), // 17 3V3,     18
    line(10), kGnd,     // 19,         20 GND
    line(9),  line(25), // 21,         22
    line(11), line(8),  // 23,         24
    kGnd,     line(7),  // 25 GND,     26
    line(0),  line(1),  // 27 ID_SD,   28 ID_SC
    line(5),  kGnd,     // 29,         30 GND
    line(6),  line(12), // 31,         32
    line(13), kGnd,     // 33,         34 GND
    line(19), line(16), // 35,         36
    line(26), line(20), // 37,         38
    kGnd,     line(21), // 39 GND,     40
};

// The header's GPIO chip of each SoC family.
constexpr std::string_view kBcm2835GpioCompatibles[] = {"brcm,bcm2835-gpio"};
constexpr std::string_view kBcm2835GpioLabels[] = {"pinctrl-bcm2835"};
constexpr GpioChipId kBcm2835Header[] = {{kBcm2835GpioCompatibles, kBcm2835GpioLabels}};

constexpr std::string_view kBcm2711GpioCompatibles[] = {"brcm,bcm2711-gpio"};
constexpr std::string_view kBcm2711GpioLabels[] = {"pinctrl-bcm2711"};
constexpr GpioChipId kBcm2711Header[] = {{kBcm2711GpioCompatibles, kBcm2711GpioLabels}};

// The Pi 5 family's header is on the RP1 south bridge, not on the SoC.
constexpr std::string_view kRp1GpioCompatibles[] = {"raspberrypi,rp1-gpio"};
constexpr std::string_view kRp1GpioLabels[] = {"pinctrl-rp1"};
constexpr GpioChipId kRp1Header[] = {{kRp1GpioCompatibles, kRp1GpioLabels}};

constexpr std::string_view kVirtualGpioCompatibles[] = {"periph,virtual-gpio"};
constexpr std::string_view kVirtualGpioLabels[] = {"periph-virtual-gpio"};
constexpr GpioChipId kVirtualHeader[] = {{kVirtualGpioCompatibles, kVirtualGpioLabels}};

// Pins 3 and 5 are /dev/i2c-1 on every model, once the interface is enabled.
constexpr int kPiHeaderBus = 1;
constexpr std::string_view kPiEnableI2c =
    "enable I2C: raspi-config, Interface Options, I2C (or dtparam=i2c_arm=on in config.txt), then reboot";

template <std::size_t N> using Names = std::string_view[N];
constexpr Names<1> kPi2B = {"raspberrypi,2-model-b"};
constexpr Names<1> kPi2BRev2 = {"raspberrypi,2-model-b-rev2"};
constexpr Names<1> kPi3B = {"raspberrypi,3-model-b"};
constexpr Names<1> kPi3BPlus = {"raspberrypi,3-model-b-plus"};
constexpr Names<1> kPi3APlus = {"raspberrypi,3-model-a-plus"};
constexpr Names<1> kCm3 = {"raspberrypi,3-compute-module"};
constexpr Names<1> kCm3Plus = {"raspberrypi,3-compute-module-plus"};
constexpr Names<1> kZero2W = {"raspberrypi,model-zero-2-w"};
constexpr Names<1> kPi4B = {"raspberrypi,4-model-b"};
constexpr Names<1> kPi400 = {"raspberrypi,400"};
constexpr Names<1> kCm4 = {"raspberrypi,4-compute-module"};
constexpr Names<1> kPi5 = {"raspberrypi,5-model-b"};
constexpr Names<1> kCm5 = {"raspberrypi,5-compute-module"};
constexpr Names<1> kPi500 = {"raspberrypi,500"};
// A carrier board the table does not name, recognised by its SoC.
constexpr Names<2> kBcm2836Or7 = {"brcm,bcm2836", "brcm,bcm2837"};
constexpr Names<1> kBcm2711 = {"brcm,bcm2711"};
constexpr Names<1> kBcm2712 = {"brcm,bcm2712"};
constexpr Names<1> kVirtual = {"periph,virtual-board"};

constexpr BoardType pi(std::string_view name, std::span<const std::string_view> compatibles,
                       std::span<const GpioChipId> chips) {
    return {name, compatibles, chips, &kPi40PinHeader, kPiHeaderBus, kPiEnableI2c};
}

constexpr BoardType kBoards[] = {
    pi("Raspberry Pi 2 Model B", kPi2B, kBcm2835Header),
    pi("Raspberry Pi 2 Model B v1.2", kPi2BRev2, kBcm2835Header),
    pi("Raspberry Pi 3 Model B", kPi3B, kBcm2835Header),
    pi("Raspberry Pi 3 Model B+", kPi3BPlus, kBcm2835Header),
    pi("Raspberry Pi 3 Model A+", kPi3APlus, kBcm2835Header),
    pi("Raspberry Pi Compute Module 3", kCm3, kBcm2835Header),
    pi("Raspberry Pi Compute Module 3+", kCm3Plus, kBcm2835Header),
    pi("Raspberry Pi Zero 2 W", kZero2W, kBcm2835Header),
    pi("Raspberry Pi 4 Model B", kPi4B, kBcm2711Header),
    pi("Raspberry Pi 400", kPi400, kBcm2711Header),
    pi("Raspberry Pi Compute Module 4", kCm4, kBcm2711Header),
    pi("Raspberry Pi 5", kPi5, kRp1Header),
    pi("Raspberry Pi Compute Module 5", kCm5, kRp1Header),
    pi("Raspberry Pi 500", kPi500, kRp1Header),
    pi("Raspberry Pi (BCM2836/BCM2837)", kBcm2836Or7, kBcm2835Header),
    pi("Raspberry Pi (BCM2711)", kBcm2711, kBcm2711Header),
    pi("Raspberry Pi (BCM2712)", kBcm2712, kRp1Header),
    // boardsim's board: a Pi's header and header bus.
    {"periph virtual board", kVirtual, kVirtualHeader, &kPi40PinHeader, kPiHeaderBus,
     "give boardsim --display 1:0x27:pcf8574:16x2 to put a display there (its own two are on buses 0 and 3)", true},
};

static_assert([] {
    for (const BoardType &board : kBoards) {
        if (board.chips.empty() || board.chips.size() > kMaxHeaderChips) {
            return false;
        }
        for (const PinLine &pin : *board.header) {
            if (pin.chip >= static_cast<int>(board.chips.size())) {
                return false;
            }
        }
    }
    return true;
}(), "every header pin names one of its board's chips");

} // namespace

const BoardType *findBoard(std::string_view compatibleList) {
    // The list goes from the most specific entry (the model) to the least
    // (the SoC): the first entry any board claims decides.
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
        if (end == std::string_view::npos) {
            break;
        }
        compatibleList.remove_prefix(end + 1);
    }
    return nullptr;
}

} // namespace periph
