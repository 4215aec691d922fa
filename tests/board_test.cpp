// SPDX-License-Identifier: MIT
// boardInit and pintoGPIO against a device tree and sysfs from a test bed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "periph.h"
#include "testbed.h"

using namespace std::string_literals;

namespace {

// A gpiochip as the kernel shows it. With a device, the chip is found by its
// device's device-tree compatible; without, only its label tells.
struct Chip {
    const char *label;
    int base;
    int lines;
    const char *device = "";
    std::string ofCompatible = "";
};

struct BoardCase {
    const char *name;
    std::string compatible; // empty: no device tree at all
    std::vector<Chip> chips; // none: the kernel has no GPIO sysfs
    int result;
    std::string message; // expected record ("" when it succeeds)
    std::vector<std::pair<int, int>> pins; // pin -> GPIO after boardInit

    friend void PrintTo(const BoardCase &c, std::ostream *out) { *out << c.name; }
};

std::vector<std::pair<int, int>> noPins() {
    std::vector<std::pair<int, int>> pins;
    for (int pin = -1; pin <= 41; ++pin) {
        pins.emplace_back(pin, -1);
    }
    return pins;
}

std::vector<std::pair<int, int>> headerWithBase(int base) {
    // Every GPIO pin of the 40-pin header, plus power, ground and out-of-range numbers.
    const int gpioPins[] = {3, 5, 7, 8, 10, 11, 12, 13, 15, 16, 18, 19, 21, 22,
                            23, 24, 26, 27, 28, 29, 31, 32, 33, 35, 36, 37, 38, 40};
    const int lines[] = {2, 3, 4, 14, 15, 17, 18, 27, 22, 23, 24, 10, 9, 25,
                         11, 8, 7, 0, 1, 5, 6, 12, 13, 19, 16, 26, 20, 21};
    std::vector<std::pair<int, int>> pins;
    for (std::size_t i = 0; i < std::size(gpioPins); ++i) {
        pins.emplace_back(gpioPins[i], base + lines[i]);
    }
    for (int none : {1, 2, 4, 6, 9, 14, 17, 20, 25, 30, 34, 39, 0, -1, 41, 1000}) {
        pins.emplace_back(none, -1);
    }
    return pins;
}

// The GPIO chips of the boards, as their kernels number them.
const Chip kBcm2835Base0{"pinctrl-bcm2835", 0, 54, "3f200000.gpio", "brcm,bcm2835-gpio\0"s};
const Chip kBcm2835Base512{"pinctrl-bcm2835", 512, 54, "3f200000.gpio", "brcm,bcm2835-gpio\0"s};
const Chip kPi3Expander{"raspberrypi-exp-gpio", 566, 8, "soc:firmware:gpio", "raspberrypi,firmware-gpio\0"s};
const Chip kBcm2711Base512{"pinctrl-bcm2711", 512, 58, "fe200000.gpio", "brcm,bcm2711-gpio\0"s};
const Chip kPi4Expander{"raspberrypi-exp-gpio", 570, 8, "soc:firmware:gpio", "raspberrypi,firmware-gpio\0"s};

// The Pi 5 family: four SoC chips, then the header's on RP1. Kernel 6.6 and
// later count up from 512; the 6.1 launch kernel counted down from 512.
std::vector<Chip> pi5Chips(int socBase, int rp1Base) {
    return {
        {"gpio-brcmstb@107d508500", socBase, 32, "107d508500.gpio", "brcm,brcmstb-gpio\0"s},
        {"gpio-brcmstb@107d508520", socBase + 32, 4, "107d508520.gpio", "brcm,brcmstb-gpio\0"s},
        {"gpio-brcmstb@107d517c00", socBase + 36, 17, "107d517c00.gpio", "brcm,brcmstb-gpio\0"s},
        {"gpio-brcmstb@107d517c20", socBase + 53, 6, "107d517c20.gpio", "brcm,brcmstb-gpio\0"s},
        {"pinctrl-rp1", rp1Base, 54, "1f000d0000.gpio", "raspberrypi,rp1-gpio\0"s},
    };
}

class BoardInit : public testing::TestWithParam<BoardCase> {};

TEST_P(BoardInit, IdentifiesTheBoardAndMapsItsPins) {
    const BoardCase &c = GetParam();
    periphsim::Testbed testbed;
    if (!c.compatible.empty()) {
        testbed.setCompatible(c.compatible);
    }
    for (const Chip &chip : c.chips) {
        testbed.addGpioChip(chip.label, chip.base, chip.lines, chip.device, chip.ofCompatible);
    }
    setLastError("left over");
    EXPECT_EQ(boardInit() < 0, c.result < 0);
    EXPECT_EQ(getLastError(), c.message);
    for (auto [pin, gpio] : c.pins) {
        EXPECT_EQ(pintoGPIO(pin), gpio) << "pin " << pin;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardInit,
    testing::Values(
        BoardCase{"pi3_old_kernel_base0", "raspberrypi,3-model-b\0brcm,bcm2837\0"s,
                  {kBcm2835Base0, {"raspberrypi-exp-gpio", 128, 8, "soc:firmware:gpio", "raspberrypi,firmware-gpio\0"s}},
                  0, "", headerWithBase(0)},
        BoardCase{"pi3bplus", "raspberrypi,3-model-b-plus\0brcm,bcm2837\0"s, {kBcm2835Base512, kPi3Expander}, 0, "",
                  headerWithBase(512)},
        BoardCase{"zero2w", "raspberrypi,model-zero-2-w\0brcm,bcm2837\0"s, {kBcm2835Base512}, 0, "",
                  headerWithBase(512)},
        // An older sysfs without the device link: the label still tells.
        BoardCase{"pi2_label_only", "raspberrypi,2-model-b\0brcm,bcm2836\0"s,
                  {{"raspberrypi-exp-gpio", 504, 8}, {"pinctrl-bcm2835", 512, 54}}, 0, "", headerWithBase(512)},
        // The expander chip comes after the header's: a base taken from the
        // wrong chip would be off by 58.
        BoardCase{"pi4b", "raspberrypi,4-model-b\0brcm,bcm2711\0"s, {kPi4Expander, kBcm2711Base512}, 0, "",
                  headerWithBase(512)},
        BoardCase{"pi400", "raspberrypi,400\0brcm,bcm2711\0"s, {kBcm2711Base512, kPi4Expander}, 0, "",
                  headerWithBase(512)},
        BoardCase{"cm4", "raspberrypi,4-compute-module\0brcm,bcm2711\0"s,
                  {{"pinctrl-bcm2711", 0, 58, "fe200000.gpio", "brcm,bcm2711-gpio\0"s}}, 0, "", headerWithBase(0)},
        BoardCase{"pi5_kernel_6_6", "raspberrypi,5-model-b\0brcm,bcm2712\0"s, pi5Chips(512, 571), 0, "",
                  headerWithBase(571)},
        BoardCase{"pi5_launch_kernel_6_1", "raspberrypi,5-model-b\0brcm,bcm2712\0"s, pi5Chips(453, 399), 0, "",
                  headerWithBase(399)},
        // A kernel that labels the chip differently: its compatible still tells.
        BoardCase{"pi5_relabelled_chip", "raspberrypi,5-model-b\0brcm,bcm2712\0"s,
                  {{"pinctrl-bcm2835", 500, 54}, {"rp1-gpio", 571, 54, "1f000d0000.gpio", "raspberrypi,rp1-gpio\0"s}},
                  0, "", headerWithBase(571)},
        BoardCase{"pi500", "raspberrypi,500\0brcm,bcm2712\0"s, pi5Chips(512, 571), 0, "", headerWithBase(571)},
        // A kernel without GPIO sysfs: the board works, no pin has a number.
        BoardCase{"pi4b_without_gpio_sysfs", "raspberrypi,4-model-b\0brcm,bcm2711\0"s, {}, 0, "", noPins()},
        BoardCase{"soc_only", "acme,carrier\0brcm,bcm2837\0"s, {kBcm2835Base0}, 0, "", {{3, 2}, {40, 21}}},
        BoardCase{"virtual", "periph,virtual-board\0"s,
                  {{"periph-virtual-gpio", 0, 54, "periph-gpio", "periph,virtual-gpio\0"s}}, 0, "",
                  headerWithBase(0)},
        BoardCase{"unknown", "acme,widget\0acme,soc\0"s, {kBcm2835Base0}, -1,
                  "Unsupported board: acme,widget, acme,soc", noPins()},
        BoardCase{"no_device_tree", "", {}, -1,
                  "Cannot identify the board: no device tree compatible (No such file or directory(2)); on a PC, "
                  "run the program under boardsim, the board simulator",
                  noPins()},
        BoardCase{"pi5_without_its_header_chip", "raspberrypi,5-model-b\0brcm,bcm2712\0"s,
                  {pi5Chips(512, 571).front(), {"pinctrl-bcm2835", 600, 54}}, -1,
                  "Raspberry Pi 5: its header's GPIO chip (raspberrypi,rp1-gpio, label pinctrl-rp1) is not in "
                  "/sys/class/gpio",
                  noPins()}),
    [](const testing::TestParamInfo<BoardCase> &info) { return std::string(info.param.name); });

// Each reason a pin has no GPIO number is recorded; a pin with one leaves
// the record empty.
TEST(PintoGPIO, RecordsWhyAPinHasNoGpioNumber) {
    const std::pair<int, const char *> withGpioSysfs[] = {
        {11, ""},
        {1, "pintoGPIO(1): connector pin 1 is 3.3 V power, not a GPIO"},
        {2, "pintoGPIO(2): connector pin 2 is 5 V power, not a GPIO"},
        {39, "pintoGPIO(39): connector pin 39 is ground, not a GPIO"},
        {0, "pintoGPIO(0): no such connector pin (the header's pins are 1 to 40)"},
        {41, "pintoGPIO(41): no such connector pin (the header's pins are 1 to 40)"},
    };
    {
        periphsim::Testbed testbed;
        testbed.setCompatible("periph,virtual-board"s);
        testbed.addGpioChip("periph-virtual-gpio", 0, 54, "periph-gpio", "periph,virtual-gpio\0"s);
        ASSERT_EQ(boardInit(), 0);
        for (const auto &[pin, message] : withGpioSysfs) {
            setLastError("left over");
            EXPECT_EQ(pintoGPIO(pin) == -1, *message != '\0') << "pin " << pin;
            EXPECT_STREQ(getLastError(), message) << "pin " << pin;
        }
    }
    {
        periphsim::Testbed withoutGpioSysfs;
        withoutGpioSysfs.setCompatible("raspberrypi,4-model-b\0brcm,bcm2711\0"s);
        ASSERT_EQ(boardInit(), 0);
        EXPECT_EQ(pintoGPIO(11), -1);
        EXPECT_STREQ(getLastError(),
                     "pintoGPIO(11): this kernel has no GPIO sysfs (/sys/class/gpio), so no pin has a GPIO number");
    }
    periphsim::Testbed noBoard;
    EXPECT_LT(boardInit(), 0);
    EXPECT_EQ(pintoGPIO(11), -1);
    EXPECT_STREQ(getLastError(), "pintoGPIO(11): no board identified: boardInit() has not succeeded");
}

TEST(PintoGPIO, IsMinusOneAfterAFailedBoardInit) {
    {
        periphsim::Testbed testbed;
        testbed.setCompatible("periph,virtual-board"s);
        testbed.addGpioChip("periph-virtual-gpio", 0, 54, "periph-gpio", "periph,virtual-gpio\0"s);
        ASSERT_EQ(boardInit(), 0);
        ASSERT_EQ(pintoGPIO(3), 2);
    }
    periphsim::Testbed empty;
    EXPECT_LT(boardInit(), 0);
    EXPECT_EQ(pintoGPIO(3), -1);
}

} // namespace
