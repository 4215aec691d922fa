// SPDX-License-Identifier: MIT
#include <algorithm>

#include "port_expander.h"

namespace periph {
namespace {

constexpr std::uint8_t kIoconBank = 0x80;
constexpr std::uint8_t kIoconSeqop = 0x20;
constexpr std::uint8_t kIoconInUse = kIoconBank | kIoconSeqop;
constexpr std::uint8_t kPowerOnIodir = 0xFF;
// 0x15 is OLATB in bank 0 and IOCON in bank 1: writing 0 there brings the
// chip to bank 0 from either bank (and only drives port B low in bank 0,
// where after a power-up port B is still all inputs).
constexpr std::uint8_t kOlatB0OrIocon1 = 0x15;

// Port A: bits 0..4 the keys (inputs, pulled up). The spare bits 5..7 carry
// a pattern that only GPIOA reads back: bit 7 an output driven 1, bit 6 an
// input pulled up and inverted by IPOL (reads 0, while OLATA holds 1 there),
// bit 5 an output driven 0. A bare read that lands elsewhere (another client
// moved the pointer, or the chip was reset) shows another pattern: IOCON
// reads 101, OLATA 110, IODIRA, IPOLA and GPPUA 010, the rest 000.
constexpr std::uint8_t kKeyMask = 0x1F;
constexpr std::uint8_t kSpareMask = 0xE0;
constexpr std::uint8_t kGpioAPattern = 0x80;
constexpr std::uint8_t kIodirA = kKeyMask | 0x40;
constexpr std::uint8_t kIpolA = 0x40;
constexpr std::uint8_t kGppuA = kKeyMask | 0x40;
constexpr std::uint8_t kOlatA = 0xC0;

} // namespace

int Mcp23017::writeRaw(std::uint8_t reg, std::uint8_t value) {
    pointerOnGpioA_ = false;
    const std::uint8_t bytes[2] = {reg, value};
    return bus_.write(kAddress, bytes);
}

int Mcp23017::write(Mcp23017Bank0 reg, std::uint8_t value) { return writeRaw(static_cast<std::uint8_t>(reg), value); }

int Mcp23017::write(Mcp23017Bank1 reg, std::uint8_t value) { return writeRaw(static_cast<std::uint8_t>(reg), value); }

// The register address, a repeated start and the read: one transaction,
// which no other client on the bus can come between.
int Mcp23017::read(Mcp23017Bank0 reg, std::uint8_t &value) {
    pointerOnGpioA_ = false;
    const auto address = static_cast<std::uint8_t>(reg);
    return bus_.writeRead(kAddress, {&address, 1}, {&value, 1});
}

int Mcp23017::read(Mcp23017Bank1 reg, std::uint8_t &value) {
    const auto address = static_cast<std::uint8_t>(reg);
    const int error = bus_.writeRead(kAddress, {&address, 1}, {&value, 1});
    pointerOnGpioA_ = error == 0 && reg == Mcp23017Bank1::GpioA;
    return error;
}

int Mcp23017::configure(std::uint8_t idle, bool &poweredUp) {
    if (const int error = writeRaw(kOlatB0OrIocon1, 0)) {
        return error;
    }
    std::uint8_t iodirB = 0;
    if (const int error = read(Mcp23017Bank0::IodirB, iodirB)) {
        return error;
    }
    poweredUp = iodirB == kPowerOnIodir; // port B was never made outputs
    if (const int error = write(Mcp23017Bank0::Iocon, kIoconInUse)) {
        return error;
    }
    const std::pair<Mcp23017Bank1, std::uint8_t> steps[] = {
        // Port B pins float high while they are inputs: make them outputs
        // with only E low, so E falls alone (a harmless read cycle), then idle.
        {Mcp23017Bank1::OlatB,
         static_cast<std::uint8_t>((0xFF & ~kBackpackWiring.e & ~kBackpackWiring.backlight) |
                                   (idle & kBackpackWiring.backlight))},
        {Mcp23017Bank1::IodirB, 0x00},
        {Mcp23017Bank1::OlatB, idle},
        {Mcp23017Bank1::OlatA, kOlatA},
        {Mcp23017Bank1::IpolA, kIpolA},
        {Mcp23017Bank1::GppuA, kGppuA},
        {Mcp23017Bank1::IodirA, kIodirA},
    };
    for (const auto &[reg, value] : steps) {
        if (const int error = write(reg, value)) {
            return error;
        }
    }
    return 0;
}

int Mcp23017::writePort(std::span<const std::uint8_t> values) {
    // OLATB's address, then the values: SEQOP keeps the pointer on OLATB.
    pointerOnGpioA_ = false;
    frame_[0] = static_cast<std::uint8_t>(Mcp23017Bank1::OlatB);
    std::copy(values.begin(), values.end(), frame_.begin() + 1);
    return bus_.write(kAddress, {frame_.data(), values.size() + 1});
}

int Mcp23017::lostConfiguration(bool &lost) {
    // After a power cycle the chip is back in bank 0, where this address is
    // GPINTENB (0 at power-on) instead of IOCON.
    std::uint8_t iocon = 0;
    const int error = read(Mcp23017Bank1::Iocon, iocon);
    lost = error == 0 && iocon != kIoconInUse;
    return error;
}

int Mcp23017::readKeys(std::uint8_t &levels, bool &unconfigured) {
    unconfigured = false;
    std::uint8_t gpioA = 0;
    if (pointerOnGpioA_) {
        // 2 bytes on the bus: the address and GPIOA.
        const int error = bus_.read(kAddress, {&gpioA, 1});
        if (error == 0 && (gpioA & kSpareMask) == kGpioAPattern) {
            levels = gpioA & kKeyMask;
            return 0;
        }
        pointerOnGpioA_ = false;
        if (error != 0) {
            return error;
        }
        // The pointer was moved: read GPIOA by its address.
    }
    if (const int error = read(Mcp23017Bank1::GpioA, gpioA)) {
        return error;
    }
    if ((gpioA & kSpareMask) != kGpioAPattern) {
        pointerOnGpioA_ = false;
        unconfigured = true;
        return 0;
    }
    levels = gpioA & kKeyMask;
    return 0;
}

} // namespace periph
