// SPDX-License-Identifier: MIT
// The chips that drive a native module's backlight, as their datasheets
// (and, for the SGM31323, the KTD2026-type map its vendor's code writes)
// describe them.
// - PCA9633: a control byte selects the register (bits 3..0) and how the
//   pointer moves on (bits 7..5: 100 every register, 101 the PWMs, 110 the
//   group registers, 111 PWMs and group); every register reads back. At
//   power-on MODE1 is 0x11 (SLEEP, ALLCALL) and LEDOUT 0 (every output off);
//   an output on its PWM lights only while the oscillator runs (SLEEP 0).
// - SGM31323: a register and its value a write; 0x07 to register 0 resets
//   every register; the channel register (4) has two bits an output (00
//   off, else on or on a PWM); 6..8 set each output's current. No source
//   documents a read: one is flagged.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "i2c_device.h"

namespace periphsim {

class Pca9633Model final : public I2cDevice {
public:
    Pca9633Model(ViolationLog &violations, std::string name, std::uint16_t address);
    std::uint16_t address() const override { return address_; }
    const std::string &name() const override { return name_; }
    void write(std::span<const std::uint8_t> bytes, const ByteTimes &times) override;
    void read(std::span<std::uint8_t> bytes, const ByteTimes &times) override;
    void powerCycle(Micros now) override;

    // Whether output `n` (0..3) is lit.
    bool lit(int output) const;
    std::uint8_t reg(std::uint8_t index) const { return registers_[index]; }

private:
    void advance();

    ViolationLog &violations_;
    std::string name_;
    std::uint16_t address_;
    std::array<std::uint8_t, 13> registers_{};
    std::uint8_t pointer_ = 0;
    std::uint8_t autoIncrement_ = 0; // the control byte's bits 7..5
};

class Sgm31323Model final : public I2cDevice {
public:
    Sgm31323Model(ViolationLog &violations, std::string name, std::uint16_t address);
    std::uint16_t address() const override { return address_; }
    const std::string &name() const override { return name_; }
    void write(std::span<const std::uint8_t> bytes, const ByteTimes &times) override;
    void read(std::span<std::uint8_t> bytes, const ByteTimes &times) override;
    void powerCycle(Micros now) override;

    // Whether output `n` (0..2) is lit.
    bool lit(int output) const;
    std::uint8_t reg(std::uint8_t index) const { return registers_[index]; }

private:
    ViolationLog &violations_;
    std::string name_;
    std::uint16_t address_;
    std::array<std::uint8_t, 10> registers_{};
};

} // namespace periphsim
