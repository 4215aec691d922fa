// SPDX-License-Identifier: MIT
// A character controller that speaks I2C itself, as its datasheet frames
// it: each transaction begins with a control byte (Co bit 7, RS bit 6,
// bits 5..0 zero); Co = 1 means one byte, then another control byte; Co = 0
// means every byte to the stop is of that RS. Behind the framing, the
// HD44780's instructions, and the controller's own tables:
// - AiP31068L: none. Nothing can be read, and a read may hold the bus.
// - ST7032i: function set IS = 1 selects the extended table, where
//   0x1X sets bias and frame rate, 0x4X the icon address, 0x5X icons,
//   booster and contrast's high bits, 0x6X the follower, 0x7X contrast's
//   low bits. Write-only.
// - US2066: function set RE = 1 selects the extended table (0x71 and 0x72
//   each take a data byte next; 0x79 and 0x78 set and clear SD), SD = 1
//   the OLED table, whose commands take their parameter as the next
//   instruction byte (0x81 contrast, 0xD5, 0xD9, 0xDA, 0xDB, 0xDC).
//   Never read here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "backpacks.h"
#include "hd44780_model.h"
#include "i2c_device.h"

namespace periphsim {

using periphtables::NativeController;

class NativeLcdModel final : public I2cDevice {
public:
    NativeLcdModel(ViolationLog &violations, std::string name, std::uint16_t address, NativeController kind);

    std::uint16_t address() const override { return address_; }
    const std::string &name() const override { return name_; }
    void write(std::span<const std::uint8_t> bytes, const ByteTimes &times) override;
    void read(std::span<std::uint8_t> bytes, const ByteTimes &times) override;
    // The module's power: the chips beside the controller (its backlight's)
    // go through it too.
    void powerCycle(Micros now) override;
    void alsoPowers(I2cDevice *companion) { companion_ = companion; }

    Hd44780Model &lcd() { return lcd_; }
    const Hd44780Model &lcd() const { return lcd_; }
    NativeController kind() const { return kind_; }
    // The contrast set: the ST7032i's six bits, the US2066's byte; none on
    // a controller with no contrast setting.
    std::optional<int> contrast() const;
    // Whether the glass can show anything: an ST7032i at 3.3 V needs its
    // booster and follower on.
    bool glassDriven() const;
    bool iconsOn() const { return icons_; }
    // The US2066's settings by its OLED commands, by command (0 until set).
    std::uint8_t oledSetting(std::uint8_t command) const { return oled_[command & 0x0F]; }
    std::uint8_t functionSelectionA() const { return selectionA_; }
    std::uint8_t functionSelectionB() const { return selectionB_; }
    bool fourLines() const { return fourLines_; }

private:
    void deliver(bool rs, std::uint8_t value, Micros now);
    void st7032(bool rs, std::uint8_t value, Micros now);
    void us2066(bool rs, std::uint8_t value, Micros now);
    void resetTables();

    ViolationLog &violations_;
    std::string name_;
    std::uint16_t address_;
    NativeController kind_;
    Hd44780Model lcd_;
    I2cDevice *companion_ = nullptr;
    // ST7032i
    bool extended_ = false; // IS
    bool icons_ = false, booster_ = false, follower_ = false;
    bool iconRam_ = false; // data goes to ICON RAM after its address is set
    std::uint8_t contrastHigh_ = 0, contrastLow_ = 0;
    std::uint8_t bias_ = 0;
    // US2066
    bool re_ = false, sd_ = false;
    std::uint8_t awaitingData_ = 0;  // 0x71 or 0x72: its data byte is next
    std::uint8_t awaitingParam_ = 0; // an OLED command whose parameter is next
    std::uint8_t oled_[16] = {};
    std::uint8_t selectionA_ = 0x5C, selectionB_ = 0x00;
    bool fourLines_ = false;
};

} // namespace periphsim
