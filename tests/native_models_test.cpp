// SPDX-License-Identifier: MIT
// The models of the controllers that speak I2C themselves and of their
// modules' backlight chips, on their own, against their datasheets (and,
// where no datasheet was found, what every vendor's code writes): the
// framing of the control byte, each controller's own instruction table,
// the registers of the LED chips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "led_driver_models.h"
#include "native_lcd_model.h"

using periphsim::ByteTimes;
using periphsim::Micros;
using periphsim::NativeLcdModel;
using periphsim::ViolationLog;
using periphtables::NativeController;

namespace {

// 100 kHz: a byte every 90 us. Each transaction starts well after the one
// before (every instruction finished), unless given a time.
class Native {
public:
    explicit Native(NativeController kind) : model_(violations_, "lcd", 0x3E, kind) {}
    void send(std::vector<std::uint8_t> bytes, Micros gap = 3'000) {
        now_ += gap;
        model_.write(bytes, ByteTimes{now_, 90});
        now_ += static_cast<Micros>(bytes.size() + 1) * 90;
    }
    NativeLcdModel &model() { return model_; }
    ViolationLog &violations() { return violations_; }
    std::string line(int n) const { return model_.lcd().visibleLine(n); }
    Micros now() const { return now_; }

private:
    ViolationLog violations_;
    NativeLcdModel model_;
    Micros now_ = 0;
};

TEST(NativeLcdModel, TheControlByteFramesInstructionsAndData) {
    Native lcd(NativeController::Aip31068);
    // Co = 1: one byte of its RS, then another control byte; Co = 0: the
    // rest of the transaction.
    lcd.send({0x80, 0x38, 0x80, 0x0C, 0x00, 0x01});
    lcd.send({0x00, 0x06, 0x80});
    lcd.send({0x80, 0xC3, 0x40, 'a', 'b', 0x80, 'c'}, 3'000);
    EXPECT_EQ(lcd.line(1), "   ab\x80" "c         ") << "after 0x40 every byte is data, 0x80 too";
    lcd.send({0x80, 0x80, 0xC0, 'X', 0xC0, 'Y'});
    EXPECT_EQ(lcd.line(0), "XY              ") << "0xC0: one data byte, then a control byte";
    EXPECT_TRUE(lcd.model().lcd().displayOn());
    EXPECT_TRUE(lcd.model().lcd().twoLines());
    EXPECT_EQ(lcd.violations().count(), 0u);
}

TEST(NativeLcdModel, FlagsAReadABadControlByteAndTheWaitsOfClearAndPower) {
    struct Case {
        const char *what;
        std::vector<std::uint8_t> bytes;
        Micros gap;
        bool flagged;
    };
    const Case cases[] = {
        {"control byte with bit 0 set", {0x01, 0x0C}, 3'000, true},
        {"a command 100 us after a clear", {0x00, 0x01, 0x0C}, 3'000, true},
        {"clear alone, then the rest", {0x00, 0x01}, 3'000, false},
        {"before the power-on reset ends", {0x80, 0x38}, -3'000 - 40'000 + 1'000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Native lcd(NativeController::Aip31068);
        if (c.gap < 0) {
            lcd.model().powerCycle(0);
        }
        lcd.send(c.bytes, c.gap < 0 ? 1'000 : c.gap);
        EXPECT_EQ(lcd.violations().count() > 0, c.flagged);
    }
    Native lcd(NativeController::Aip31068);
    std::uint8_t in[1] = {};
    lcd.model().read(in, ByteTimes{10, 90});
    EXPECT_EQ(lcd.violations().count(), 1u) << "nothing may read it";
}

TEST(NativeLcdModel, TheSt7032iExtendedTableSetsContrastAndPowerNotCgram) {
    Native lcd(NativeController::St7032);
    lcd.send({0x00, 0x38, 0x39, 0x14, 0x7A, 0x56, 0x6C});
    EXPECT_EQ(lcd.model().contrast(), 0x2A) << "C5C4 from 0x5X, C3..C0 from 0x7X";
    EXPECT_TRUE(lcd.model().glassDriven()) << "booster and follower on";
    for (std::uint8_t row = 0; row < 64; ++row) {
        EXPECT_EQ(lcd.model().lcd().cgram(row), 0) << "IS = 1: 0x40..0x7F are the extended table's";
    }
    lcd.send({0x80, 0x38, 0x80, 0x0C, 0x80, 0x48, 0x40, 0x1F});
    EXPECT_EQ(lcd.model().lcd().cgram(8), 0x1F) << "IS = 0: 0x48 sets CGRAM";
    lcd.send({0x00, 0x39, 0x14});
    lcd.send({0x80, 0x38, 0x80, 0x80, 0x40, 'A'});
    EXPECT_EQ(lcd.line(0)[0], 'A') << "0x14 under IS = 1 is bias, not a cursor shift";
    lcd.send({0x00, 0x39, 0x50});
    EXPECT_FALSE(lcd.model().glassDriven()) << "booster off at 3.3 V: the glass stays blank";
    EXPECT_EQ(lcd.violations().count(), 0u);
}

TEST(NativeLcdModel, TheUs2066TablesTakeTheirParametersAndLeaveTextAlone) {
    Native lcd(NativeController::Us2066);
    EXPECT_EQ(lcd.model().contrast(), 0x7F) << "its reset contrast";
    // RE = 1; function selection A takes the data byte after it; SD = 1;
    // contrast 0x33 (its parameter an instruction byte); SD = 0; RE = 0.
    lcd.send({0x80, 0x2A, 0x80, 0x71, 0xC0, 0x00, 0x00, 0x79, 0x81, 0x33, 0x78, 0x09, 0x28});
    EXPECT_EQ(lcd.model().contrast(), 0x33);
    EXPECT_EQ(lcd.model().functionSelectionA(), 0x00);
    EXPECT_TRUE(lcd.model().fourLines()) << "0x09 under RE = 1 is the extended function set, NW = 1";
    EXPECT_EQ(lcd.line(0), "                ") << "the data byte went to the selection, not DDRAM";
    lcd.send({0x00, 0x0C, 0x81});
    lcd.send({0x40, 'Z'});
    EXPECT_EQ(lcd.line(0)[1], 'Z') << "RE = 0: 0x81 sets DDRAM address 0x01";
    EXPECT_EQ(lcd.model().contrast(), 0x33);
    lcd.model().powerCycle(lcd.now());
    EXPECT_EQ(lcd.model().contrast(), 0x7F);
    EXPECT_FALSE(lcd.model().lcd().displayOn());
    EXPECT_EQ(lcd.violations().count(), 0u);
}

TEST(Pca9633Model, PowersUpAsleepAndLightsByLedoutAndItsPwms) {
    ViolationLog violations;
    periphsim::Pca9633Model chip(violations, "leds", 0x62);
    const ByteTimes at{0, 90};
    std::uint8_t mode[2] = {};
    const std::uint8_t fromMode1[] = {0x80};
    chip.write(fromMode1, at);
    chip.read(mode, at);
    EXPECT_EQ(mode[0] & 0x1F, 0x11) << "SLEEP and ALLCALL";
    EXPECT_EQ(mode[1], 0x01);
    // Every output on its PWM, each PWM set: dark while asleep.
    const std::uint8_t pwms[] = {0xA2, 0x10, 0x20, 0x30, 0x00};
    chip.write(pwms, at);
    const std::uint8_t ledout[] = {0x08, 0xAA};
    chip.write(ledout, at);
    EXPECT_FALSE(chip.lit(0));
    const std::uint8_t wake[] = {0x00, 0x00};
    chip.write(wake, at);
    EXPECT_TRUE(chip.lit(0) && chip.lit(1) && chip.lit(2));
    EXPECT_FALSE(chip.lit(3)) << "PWM3 0";
    // Fully on needs no oscillator; off is off.
    const std::uint8_t onOff[] = {0x08, 0x01 | 0x00 << 2 | 0x01 << 4};
    chip.write(onOff, at);
    EXPECT_TRUE(chip.lit(0));
    EXPECT_FALSE(chip.lit(1));
    EXPECT_TRUE(chip.lit(2));
    // The brightness auto-increment rolls over PWM0..PWM3 only.
    const std::uint8_t rolled[] = {0xA5, 0x44, 0x55};
    chip.write(rolled, at);
    EXPECT_EQ(chip.reg(0x05), 0x44);
    EXPECT_EQ(chip.reg(0x02), 0x55);
    chip.powerCycle(0);
    EXPECT_EQ(chip.reg(0x00), 0x11);
    EXPECT_EQ(chip.reg(0x08), 0x00) << "every output off";
    EXPECT_EQ(violations.count(), 0u);
}

TEST(Sgm31323Model, ChannelsAndCurrentsLightItsOutputsAndSevenResets) {
    ViolationLog violations;
    periphsim::Sgm31323Model chip(violations, "leds", 0x30);
    const ByteTimes at{0, 90};
    for (std::uint8_t reg = 0x06; reg <= 0x08; ++reg) {
        const std::uint8_t current[] = {reg, 0x4F};
        chip.write(current, at);
    }
    const std::uint8_t channels[] = {0x04, 0x15};
    chip.write(channels, at);
    EXPECT_TRUE(chip.lit(0) && chip.lit(1) && chip.lit(2));
    const std::uint8_t blueOff[] = {0x04, 0x05};
    chip.write(blueOff, at);
    EXPECT_FALSE(chip.lit(2));
    const std::uint8_t reset[] = {0x00, 0x07};
    chip.write(reset, at);
    EXPECT_FALSE(chip.lit(0));
    EXPECT_EQ(violations.count(), 0u);
    std::uint8_t in[1] = {};
    chip.read(in, at);
    EXPECT_EQ(violations.count(), 1u) << "no source documents a read";
}

} // namespace
