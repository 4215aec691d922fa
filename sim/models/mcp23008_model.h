// SPDX-License-Identifier: MIT
// MCP23008 8-bit expander as its datasheet describes it: eleven registers
// (IODIR 0x00 ... OLAT 0x0A) with a pointer that runs on through them and
// rolls over after OLAT, unless IOCON's SEQOP stops it; pull-ups, input
// polarity. An HD44780 and its backlight are wired to it as a backpack row
// says (by default the "mcp23008" row, RW tied low: the display is never
// read). No key is wired to it, so its interrupt registers stay clear.
#pragma once

#include <array>

#include "backpack_wiring.h"
#include "i2c_device.h"

namespace periphsim {

// The row the model is wired by when none is given.
inline constexpr const BackpackRow &kMcp23008Row = periphtables::backpackNamed("mcp23008");

class Mcp23008Model final : public I2cDevice {
public:
    Mcp23008Model(ViolationLog &violations, std::string name, std::uint16_t address = 0x20,
                  const BackpackRow &row = kMcp23008Row);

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

    static constexpr std::uint8_t kIodir = 0x00, kIpol = 0x01, kGpinten = 0x02, kDefval = 0x03, kIntcon = 0x04,
                                  kIocon = 0x05, kGppu = 0x06, kIntf = 0x07, kIntcap = 0x08, kGpio = 0x09,
                                  kOlat = 0x0A, kRegisterCount = 0x0B;

private:
    void reset();
    void store(std::uint8_t reg, std::uint8_t value, Micros at);
    std::uint8_t load(std::uint8_t reg) const;
    void advance();
    void updateDisplay(Micros at);

    const BackpackRow &row_;
    std::string name_;
    std::uint16_t address_;
    std::array<std::uint8_t, kRegisterCount> registers_{};
    std::uint8_t pointer_ = 0;
    std::uint8_t port_ = 0xFF; // what the pins drive towards the display
    Hd44780Model lcd_;
};

} // namespace periphsim
