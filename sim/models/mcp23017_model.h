// SPDX-License-Identifier: MIT
// MCP23017 16-bit expander: both register banks, SEQOP, pull-ups, input
// polarity, interrupt-on-change on port A; an HD44780, its backlight and
// five keys wired to it as a backpack row says: this board's display with
// keys ("keys": port B as the common backpack, keys on port A bits 0..4) or
// the RGB/keypad plate ("plate").
#pragma once

#include <array>
#include <atomic>

#include "backpack_wiring.h"
#include "i2c_device.h"

namespace periphsim {

// The row the model is wired by when none is given.
inline constexpr const BackpackRow &kKeysRow = periphtables::backpackNamed("keys");

class Mcp23017Model final : public I2cDevice, public KeyPad {
public:
    static constexpr int kKeys = 5;

    Mcp23017Model(ViolationLog &violations, std::string name, std::uint16_t address = 0x20,
                  const BackpackRow &row = kKeysRow);

    std::uint16_t address() const override { return address_; }
    const std::string &name() const override { return name_; }
    void write(std::span<const std::uint8_t> bytes, const ByteTimes &times) override;
    void read(std::span<std::uint8_t> bytes, const ByteTimes &times) override;
    void powerCycle(Micros now) override;

    // Key k (in the row's order: 0 = F1 .. 4 = fifth key) pressed pulls its
    // pin to ground.
    // Call with the bus locked: a change may raise an interrupt.
    void setKey(int key, bool pressed) override;
    bool keyPressed(int key) const override;
    bool bank1() const { return (registers_[kIocon] & 0x80) != 0; }
    bool sequentialOff() const { return (registers_[kIocon] & 0x20) != 0; }
    std::uint8_t portB() const { return ports_[1]; }
    // The backlight (the red LED of the plate) lit; led(i): red, green, blue.
    bool backlight() const { return ledLit(row_, ports_, 0); }
    bool led(std::size_t index) const { return ledLit(row_, ports_, index); }
    Hd44780Model &lcd() { return lcd_; }
    const Hd44780Model &lcd() const { return lcd_; }

private:
    // Registers are kept by their bank-0 address.
    static constexpr std::uint8_t kIodirA = 0x00, kIodirB = 0x01, kIpolA = 0x02, kIpolB = 0x03, kGpintenA = 0x04,
                                  kDefvalA = 0x06, kIntconA = 0x08, kIocon = 0x0A, kIoconAlias = 0x0B, kGppuA = 0x0C,
                                  kGppuB = 0x0D, kIntfA = 0x0E, kIntfB = 0x0F, kIntcapA = 0x10, kIntcapB = 0x11,
                                  kGpioA = 0x12, kGpioB = 0x13, kOlatA = 0x14, kOlatB = 0x15, kRegisterCount = 0x16;
    static constexpr std::uint8_t kInvalid = 0xFF;

    std::uint8_t toBank0(std::uint8_t pointer) const;
    void advance();
    void store(std::uint8_t bank0Address, std::uint8_t value, Micros at);
    std::uint8_t load(std::uint8_t bank0Address);
    // What GPIOA (0) or GPIOB (1) reads, before IPOL.
    std::uint8_t portLevels(int port) const;
    std::uint8_t portALevels() const { return portLevels(0); }
    // Interrupt-on-change of port A, after its pins went from `before`.
    void checkInterrupts(std::uint8_t before);
    void clearInterrupt();
    void reset();
    void updateDisplay(Micros at);

    std::string name_;
    std::uint16_t address_;
    std::array<std::uint8_t, kRegisterCount> registers_{};
    std::uint8_t pointer_ = 0;
    const BackpackRow &row_;
    PortLevels ports_{0xFF, 0xFF}; // what the pins drive towards the display
    std::atomic<std::uint8_t> pressedKeys_{0};
    Hd44780Model lcd_;
};

} // namespace periphsim
