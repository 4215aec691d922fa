// SPDX-License-Identifier: MIT
#include "port_expander.h"

namespace periph {
namespace {

// Register addresses. The driver runs the chip in bank 1 (IOCON.BANK = 1)
// with SEQOP = 1, so the address pointer stays on OLATB and one transaction
// streams any number of port values.
namespace bank0 {
constexpr std::uint8_t kIodirB = 0x01;
constexpr std::uint8_t kIocon = 0x0A;
} // namespace bank0
namespace bank1 {
constexpr std::uint8_t kIodirA = 0x00;
constexpr std::uint8_t kIpolA = 0x01;
constexpr std::uint8_t kIocon = 0x05;
constexpr std::uint8_t kGppuA = 0x06;
constexpr std::uint8_t kGpioA = 0x09;
constexpr std::uint8_t kIodirB = 0x10;
constexpr std::uint8_t kOlatB = 0x1A;
} // namespace bank1
// 0x15 is OLATB in bank 0 and IOCON in bank 1: writing 0 there brings the
// chip to bank 0 from either bank (and only drives port B low in bank 0).
constexpr std::uint8_t kOlatB0OrIocon1 = 0x15;

constexpr std::uint8_t kIoconBank = 0x80;
constexpr std::uint8_t kIoconSeqop = 0x20;
constexpr std::uint8_t kIoconInUse = kIoconBank | kIoconSeqop;
constexpr std::uint8_t kKeyMask = 0x1F;
constexpr std::uint8_t kPowerOnIodir = 0xFF;

} // namespace

int Mcp23017::writeRegister(std::uint8_t reg, std::uint8_t value) {
    const std::uint8_t bytes[2] = {reg, value};
    return bus_.write(kAddress, bytes);
}

// The register address, then a read: the chip keeps its address pointer
// across the stop, so no repeated start is needed.
int Mcp23017::readRegister(std::uint8_t reg, std::uint8_t &value) {
    if (const int error = bus_.write(kAddress, {&reg, 1})) {
        return error;
    }
    return bus_.read(kAddress, {&value, 1});
}

int Mcp23017::configure(std::uint8_t idleLevel, bool &poweredUp) {
    if (const int error = writeRegister(kOlatB0OrIocon1, 0)) {
        return error;
    }
    std::uint8_t iodirB = 0;
    if (const int error = readRegister(bank0::kIodirB, iodirB)) {
        return error;
    }
    poweredUp = iodirB == kPowerOnIodir; // port B was never made outputs
    const std::uint8_t steps[][2] = {
        {bank0::kIocon, kIoconInUse}, // from here on, bank 1 addresses
        // Port B pins float high while they are inputs: make them outputs
        // with only E low, so E falls alone (a harmless read cycle), then idle.
        {bank1::kOlatB, static_cast<std::uint8_t>(0xFF & ~kBackpackWiring.e)},
        {bank1::kIodirB, 0x00},
        {bank1::kOlatB, idleLevel},
        {bank1::kIodirA, 0xFF},
        {bank1::kIpolA, 0x00},
        {bank1::kGppuA, kKeyMask},
    };
    for (const auto &step : steps) {
        if (const int error = writeRegister(step[0], step[1])) {
            return error;
        }
    }
    return 0;
}

int Mcp23017::writePort(PortStream &stream) { return bus_.write(kAddress, stream.withPrefix(bank1::kOlatB)); }

int Mcp23017::lostConfiguration(bool &lost) {
    // After a power cycle the chip is back in bank 0, where this address is
    // GPINTENB (0 at power-on) instead of IOCON.
    std::uint8_t iocon = 0;
    const int error = readRegister(bank1::kIocon, iocon);
    lost = error == 0 && iocon != kIoconInUse;
    return error;
}

int Mcp23017::readKeys(std::uint8_t &levels) {
    std::uint8_t gpioA = 0;
    const int error = readRegister(bank1::kGpioA, gpioA);
    levels = static_cast<std::uint8_t>(gpioA & kKeyMask);
    return error;
}

} // namespace periph
