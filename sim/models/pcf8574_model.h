// SPDX-License-Identifier: MIT
// PCF8574/PCF8574A quasi-bidirectional port with an HD44780 and its
// backlight on it, wired as a backpack row says (by default the common
// backpack, the "pcf8574" row).
#pragma once

#include "backpack_wiring.h"
#include "i2c_device.h"

namespace periphsim {

// The row the model is wired by when none is given.
inline constexpr const BackpackRow &kPcf8574Row = periphtables::backpackNamed("pcf8574");

class Pcf8574Model final : public I2cDevice {
public:
    // `firstByteOnly`: the parts whose datasheet says bytes after the first
    // byte of a write are ignored.
    Pcf8574Model(ViolationLog &violations, std::string name, std::uint16_t address, bool firstByteOnly = false,
                 const BackpackRow &row = kPcf8574Row);

    std::uint16_t address() const override { return address_; }
    const std::string &name() const override { return name_; }
    void write(std::span<const std::uint8_t> bytes, const ByteTimes &times) override;
    void read(std::span<std::uint8_t> bytes, const ByteTimes &times) override;
    void powerCycle(Micros now) override;

    std::uint8_t port() const { return port_; }
    bool backlight() const { return led(0); }
    bool led(std::size_t index) const { return ledLit(row_, {port_, 0xFF}, index); }
    Hd44780Model &lcd() { return lcd_; }
    const Hd44780Model &lcd() const { return lcd_; }

private:
    void drive(std::uint8_t value, Micros at);

    const BackpackRow &row_;
    std::string name_;
    std::uint16_t address_;
    bool firstByteOnly_;
    std::uint8_t port_ = 0xFF; // all pins high at power-on
    Hd44780Model lcd_;
};

} // namespace periphsim
