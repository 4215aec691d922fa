// SPDX-License-Identifier: MIT
#include "expanders/mcp23017.h"

#include <algorithm>
#include <cerrno>

#include "support/retry.h"

namespace periph {
namespace {

constexpr std::uint8_t kIoconBank = 0x80;
constexpr std::uint8_t kIoconSeqop = 0x20;
constexpr std::uint8_t kIoconInUse = kIoconBank | kIoconSeqop;
constexpr std::uint8_t kPowerOnIodir = 0xFF;
constexpr std::uint8_t kPortBOutputs = 0x00;

// What GPIOA reads at the checked pins: outputs their latch, inputs pulled
// up 1 (0 when IPOL inverts them).
constexpr std::uint8_t expectedPattern(const Mcp23017PortA &a) {
    const auto inputsHigh = static_cast<std::uint8_t>(a.iodir & a.gppu & ~a.ipol);
    return static_cast<std::uint8_t>(((a.olat & ~a.iodir) | inputsHigh) & a.checked);
}

std::uint8_t keyPins(const BackpackRow &row) {
    std::uint8_t mask = 0;
    for (int key = 0; key < row.keys.count; ++key) {
        mask |= maskOn(row.keys.pins[static_cast<std::size_t>(key)], periphtables::kPortA);
    }
    return mask;
}

} // namespace

Mcp23017PortA Mcp23017PortA::of(const BackpackRow &row) {
    Mcp23017PortA a{};
    a.keys = keyPins(row);
    a.leds = ledMask(row, periphtables::kPortA);
    const auto spare = static_cast<std::uint8_t>(~(a.keys | a.leds));
    if (a.leds == 0 && spare == 0xE0) {
        // Bits 5..7 spare: bit 7 an output driven 1, bit 6 an input pulled
        // up and inverted by IPOL (reads 0, while OLATA holds 1 there), bit
        // 5 an output driven 0. A bare read that lands elsewhere (another
        // client moved the pointer, or the chip was reset) shows another
        // pattern: IOCON reads 101, OLATA 110, IODIRA, IPOLA and GPPUA 010,
        // the rest 000.
        a.iodir = a.keys | 0x40;
        a.ipol = 0x40;
        a.gppu = a.keys | 0x40;
        a.olat = 0xC0;
        a.checked = 0xE0;
        a.bareReads = true;
    } else {
        // The spare pins driven 1, the LEDs as set: OLATA reads the same, so
        // keys are read by GPIOA's address; after a reset that address is
        // a bank-0 register that reads 0 there.
        a.iodir = a.keys;
        a.ipol = 0;
        a.gppu = a.keys;
        a.olat = spare;
        a.checked = static_cast<std::uint8_t>(spare | a.leds);
        a.bareReads = false;
    }
    a.pattern = expectedPattern(a);
    return a;
}

Mcp23017::Mcp23017(I2cBus &bus, const BackpackRow &row, std::uint16_t address)
    : bus_(bus), address_(address), wiring_(portWiring(row)), portBLeds_(ledMask(row, periphtables::kPortB)),
      portA_(Mcp23017PortA::of(row)) {}

int Mcp23017::writeRaw(std::uint8_t reg, std::uint8_t value) {
    pointerOnGpioA_ = false;
    const std::uint8_t bytes[2] = {reg, value};
    return bus_.write(address_, bytes);
}

int Mcp23017::write(Mcp23017Bank0 reg, std::uint8_t value) { return writeRaw(static_cast<std::uint8_t>(reg), value); }

int Mcp23017::write(Mcp23017Bank1 reg, std::uint8_t value) { return writeRaw(static_cast<std::uint8_t>(reg), value); }

int Mcp23017::read(Mcp23017Bank1 reg, std::uint8_t &value) {
    const auto address = static_cast<std::uint8_t>(reg);
    const int error = bus_.writeRead(address_, {&address, 1}, {&value, 1});
    pointerOnGpioA_ = error == 0 && reg == Mcp23017Bank1::GpioA;
    return error;
}

// Into bank 1 with SEQOP from either bank, without writing an output latch
// (a warm restart or a recovery cut short may have left either bank, and in
// bank 0 the addresses of bank 1's IOCON are OLATB and OLATA). 0x05 is
// IOCON in bank 1 and GPINTENB in bank 0: writing 0 there leaves the chip in
// bank 0 either way (GPINTENB at its reset value, no interrupts). 0x0B is
// then IOCON's second address. The pair is repeated as a whole, so a repeat
// after a half-done attempt starts from a known bank too.
int Mcp23017::intoBank1() {
    return retried([&] {
        if (const int error = write(Mcp23017Bank0::GpintenB, 0)) {
            return error;
        }
        return write(Mcp23017Bank0::IoconMirror, kIoconInUse);
    });
}

int Mcp23017::findPowerOnState(bool &poweredUp) {
    if (const int error = intoBank1()) {
        return error;
    }
    std::uint8_t iodirB = 0;
    if (const int error = retried([&] { return read(Mcp23017Bank1::IodirB, iodirB); })) {
        return error;
    }
    poweredUp = iodirB == kPowerOnIodir; // port B was never made outputs
    return 0;
}

int Mcp23017::configure(std::uint8_t idle) {
    const std::pair<Mcp23017Bank1, std::uint8_t> steps[] = {
        // Port B pins float high while they are inputs.
        {Mcp23017Bank1::OlatB, leavingInputs(wiring_.e, portBLeds_, idle)},
        {Mcp23017Bank1::IodirB, kPortBOutputs},
        {Mcp23017Bank1::OlatB, idle},
        {Mcp23017Bank1::OlatA, portA_.olat},
        {Mcp23017Bank1::IpolA, portA_.ipol},
        {Mcp23017Bank1::GppuA, portA_.gppu},
        {Mcp23017Bank1::IodirA, portA_.iodir},
    };
    for (const auto &step : steps) {
        if (const int error = retried([&] { return write(step.first, step.second); })) {
            return error;
        }
    }
    return 0;
}

int Mcp23017::readPins(std::uint8_t &) { return EOPNOTSUPP; }

int Mcp23017::setSideLeds(std::uint8_t levels, bool send) {
    if (portA_.leds == 0) {
        return 0;
    }
    portA_.olat = static_cast<std::uint8_t>((portA_.olat & ~portA_.leds) | (levels & portA_.leds));
    portA_.pattern = expectedPattern(portA_);
    return send ? write(Mcp23017Bank1::OlatA, portA_.olat) : 0;
}

int Mcp23017::writePort(std::span<const std::uint8_t> values) {
    // OLATB's address, then the values: SEQOP keeps the pointer on OLATB.
    pointerOnGpioA_ = false;
    frame_[0] = static_cast<std::uint8_t>(Mcp23017Bank1::OlatB);
    std::copy(values.begin(), values.end(), frame_.begin() + 1);
    return bus_.write(address_, {frame_.data(), values.size() + 1});
}

int Mcp23017::lostConfiguration(bool &lost) {
    // After a power cycle the chip is back in bank 0, where this address is
    // GPINTENB (0 at power-on) instead of IOCON. A write to OLATA's address
    // can put it in bank 1 again by accident (in bank 0 that is IOCON, and
    // an LED pattern may read as BANK and SEQOP): port B is then still all
    // inputs, which only the configuration changes.
    std::uint8_t iocon = 0, iodirB = 0;
    if (const int error = read(Mcp23017Bank1::Iocon, iocon)) {
        return error;
    }
    lost = iocon != kIoconInUse;
    if (lost) {
        return 0;
    }
    const int error = read(Mcp23017Bank1::IodirB, iodirB);
    lost = error == 0 && iodirB != kPortBOutputs;
    return error;
}

int Mcp23017::readKeys(std::uint8_t &levels, bool &unconfigured) {
    unconfigured = false;
    std::uint8_t gpioA = 0;
    if (portA_.bareReads && pointerOnGpioA_) {
        // 2 bytes on the bus: the address and GPIOA. A read that failed
        // moved no pointer: it is repeated as it is.
        if (const int error = bus_.read(address_, {&gpioA, 1})) {
            return error;
        }
        if ((gpioA & portA_.checked) == portA_.pattern) {
            levels = gpioA & portA_.keys;
            return 0;
        }
        pointerOnGpioA_ = false; // moved: read GPIOA by its address
    }
    if (const int error = read(Mcp23017Bank1::GpioA, gpioA)) {
        return error;
    }
    if ((gpioA & portA_.checked) != portA_.pattern) {
        pointerOnGpioA_ = false;
        unconfigured = true;
        return 0;
    }
    levels = gpioA & portA_.keys;
    return 0;
}

} // namespace periph
