// boardInit and pintoGPIO against a device tree and sysfs from a test bed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "periph.h"
#include "testbed.h"

using namespace std::string_literals;

namespace {

struct Chip {
    const char *label;
    int base;
};

struct BoardCase {
    const char *name;
    std::string compatible; // empty: no device tree at all
    std::vector<Chip> chips;
    int result;
    std::string message; // expected record ("" when it succeeds)
    std::vector<std::pair<int, int>> pins; // pin -> GPIO after boardInit

    friend void PrintTo(const BoardCase &c, std::ostream *out) { *out << c.name; }
};

const std::vector<std::pair<int, int>> kNoPins = {{3, -1}, {40, -1}, {11, -1}};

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

class BoardInit : public testing::TestWithParam<BoardCase> {};

TEST_P(BoardInit, IdentifiesTheBoardAndMapsItsPins) {
    const BoardCase &c = GetParam();
    periphsim::Testbed testbed;
    if (!c.compatible.empty()) {
        testbed.setCompatible(c.compatible);
    }
    for (const Chip &chip : c.chips) {
        testbed.addGpioChip(chip.label, chip.base, 54);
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
        BoardCase{"pi3_base0", "raspberrypi,3-model-b\0brcm,bcm2837\0"s, {{"pinctrl-bcm2835", 0}}, 0, "",
                  headerWithBase(0)},
        BoardCase{"pi2_base512", "raspberrypi,2-model-b\0brcm,bcm2836\0"s,
                  {{"raspberrypi-exp-gpio", 504}, {"pinctrl-bcm2835", 512}}, 0, "", headerWithBase(512)},
        BoardCase{"soc_only", "acme,carrier\0brcm,bcm2837\0"s, {{"pinctrl-bcm2835", 0}}, 0, "",
                  {{3, 2}}},
        BoardCase{"virtual", "periph,virtual-board\0"s, {{"periph-virtual-gpio", 0}}, 0, "", headerWithBase(0)},
        BoardCase{"unknown", "acme,widget\0acme,soc\0"s, {{"pinctrl-bcm2835", 0}}, -1,
                  "Unsupported board: acme,widget, acme,soc", kNoPins},
        BoardCase{"no_device_tree", "", {}, -1,
                  "Cannot identify the board: no device tree compatible (No such file or directory(2))", kNoPins},
        BoardCase{"pi_without_gpiochip", "raspberrypi,3-model-b\0"s, {{"something-else", 0}}, -1,
                  "Raspberry Pi 2/3: GPIO controller pinctrl-bcm2835 not found in /sys/class/gpio", kNoPins}),
    [](const testing::TestParamInfo<BoardCase> &info) { return std::string(info.param.name); });

TEST(PintoGPIO, IsMinusOneAfterAFailedBoardInit) {
    {
        periphsim::Testbed testbed;
        testbed.setCompatible("periph,virtual-board"s);
        testbed.addGpioChip("periph-virtual-gpio", 0, 54);
        ASSERT_EQ(boardInit(), 0);
        ASSERT_EQ(pintoGPIO(3), 2);
    }
    periphsim::Testbed empty;
    EXPECT_LT(boardInit(), 0);
    EXPECT_EQ(pintoGPIO(3), -1);
}

} // namespace
