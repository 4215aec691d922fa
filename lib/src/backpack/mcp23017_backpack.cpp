// SPDX-License-Identifier: MIT
#include "backpack/mcp23017_backpack.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "backpack/register_mend.h"
#include "support/retry.h"

namespace periph {
namespace {

constexpr std::uint8_t kPortBOutputs = 0x00;

// What GPIOA reads at the checked pins: outputs their latch, inputs pulled
// up 1 (0 when IPOL inverts them).
constexpr std::uint8_t expectedPattern(const Mcp23017PortA &a) {
    const auto inputsHigh = static_cast<std::uint8_t>(a.iodir & a.gppu & ~a.ipol);
    return static_cast<std::uint8_t>(((a.olat & ~a.iodir) | inputsHigh) & a.checked);
}

} // namespace

Mcp23017PortA Mcp23017PortA::of(const BackpackRow &row) {
    Mcp23017PortA a{};
    a.keys = keyMask(row, periphtables::kPortA);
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
        // The spare pins driven 1, the LEDs as set. By its address, GPIOA
        // is told from a reset: that address is then a bank-0 register that
        // reads 0 there. The keys read inverted by IPOL (1 = pressed), so
        // GPIOA never reads 0xFF with the keys let go: such a read tells a
        // PCF8574 at power-on from this chip.
        a.iodir = a.keys;
        a.ipol = a.keys;
        a.gppu = a.keys;
        // The keys' latch bits are 1, so that OLATA reads as every key held.
        a.olat = static_cast<std::uint8_t>(spare | a.keys);
        a.checked = static_cast<std::uint8_t>(spare | a.leds);
        // Bare reads where a spare pin sits where port B has E, low at rest
        // (the plate): every register of port B, and port A's direction,
        // IPOL, pull-ups and interrupt registers, read 0 there. OLATA reads
        // as all keys held, which a bare read does not take (nor 0xFF, as a
        // reset's IODIR reads; its other registers read 0). IOCON is told
        // apart in the colours where its bits differ from the pattern; in
        // the others the keys are read by GPIOA's address.
        a.bareReads = (spare & maskOn(row.wiring.e, periphtables::kPortB)) != 0;
    }
    a.pattern = expectedPattern(a);
    return a;
}

bool Mcp23017PortA::mayReadAllHigh(const BackpackRow &row) {
    Mcp23017PortA a = of(row);
    a.olat |= a.leds; // the LEDs' pins high, as some colour has them
    const bool keysReadHigh = (a.ipol & a.keys) == 0; // let go, not inverted
    return keysReadHigh && (expectedPattern(a) & a.checked) == a.checked;
}

Mcp23017Backpack::Mcp23017Backpack(I2cBus &bus, const BackpackRow &row, std::uint16_t address)
    : Backpack(row), chip_(bus, address), portBLeds_(ledMask(row, periphtables::kPortB)),
      portA_(Mcp23017PortA::of(row)) {}

int Mcp23017Backpack::findPowerOnState(bool &poweredUp) {
    if (const int error = chip_.intoBank1()) {
        return error;
    }
    std::uint8_t iodirB = 0;
    if (const int error = retried([&] { return chip_.read(Mcp23017Bank1::IodirB, iodirB); })) {
        return error;
    }
    poweredUp = iodirB == Mcp23017::kPowerOnIodir; // port B was never made outputs
    allInputs_ = poweredUp;
    return 0;
}

int Mcp23017Backpack::configure(std::uint8_t idle) {
    busy_ = true;
    const bool readBusy = readsBusyInConfigure();
    const bool allInputs = std::exchange(allInputs_, false);
    if (const int error = readBusy ? readBusyLeavingInputs(idle) : portBToOutputs(idle, allInputs)) {
        return error;
    }
    return configurePortA();
}

int Mcp23017Backpack::portBToOutputs(std::uint8_t idle, bool allInputs) {
    // Port B pins float high while they are inputs; but after a reset under
    // a running program, a stream that ran on through the registers (the
    // reset cleared SEQOP) may have made some outputs: every pin keeps the
    // level it drives now, and E falls alone.
    // Where IODIRB was just read all inputs, every pin floats high, whatever
    // the latch holds.
    std::uint8_t pins = 0xFF;
    if (!allInputs) {
        std::uint8_t latch = 0, iodir = 0;
        if (const int error = retried([&] { return chip_.read(Mcp23017Bank1::OlatB, latch); })) {
            return error;
        }
        if (const int error = retried([&] { return chip_.read(Mcp23017Bank1::IodirB, iodir); })) {
            return error;
        }
        pins = driven(latch, iodir);
    }
    const std::pair<Mcp23017Bank1, std::uint8_t> steps[] = {
        {Mcp23017Bank1::OlatB, leavingInputs(bits().e, portBLeds_, idle, pins)},
        {Mcp23017Bank1::IodirB, kPortBOutputs},
        {Mcp23017Bank1::OlatB, idle},
    };
    for (const auto &step : steps) {
        if (const int error = retried([&] { return chip_.write(step.first, step.second); })) {
            return error;
        }
    }
    return 0;
}

int Mcp23017Backpack::readBusyLeavingInputs(std::uint8_t idle) {
    // E falls alone as the pins that are not D4..D7 become outputs (RS and
    // RW keep the level they floated at); RS falls with E low; E rises with
    // RS low and RW high, a status read: the controller drives D7 with the
    // busy flag, against no output. Then E falls alone, RW and RS go to
    // their idle levels, and D4..D7 become outputs with E low.
    const DisplayPortBits &pins = bits();
    std::uint8_t data = 0;
    for (const std::uint8_t bit : pins.data) {
        data |= bit;
    }
    const auto ledsIdle = static_cast<std::uint8_t>(idle & portBLeds_);
    const auto statusRead = static_cast<std::uint8_t>(pins.rw | ledsIdle);
    const std::uint8_t enter[] = {statusRead, static_cast<std::uint8_t>(statusRead | pins.e)};
    const std::uint8_t leave[] = {statusRead, idle};
    if (const int error = retried([&] { return chip_.write(Mcp23017Bank1::OlatB, leavingInputs(pins.e, portBLeds_, idle)); })) {
        return error;
    }
    if (const int error = retried([&] { return chip_.write(Mcp23017Bank1::IodirB, data); })) {
        return error;
    }
    // A write to GPIOB sets its latch and leaves the pointer there, so the
    // pins are read by a bare read.
    if (const int error = retried([&] { return chip_.stream(Mcp23017Bank1::GpioB, enter); })) {
        return error;
    }
    std::uint8_t gpioB = 0;
    if (const int error = retried([&] {
            return chip_.pointerOn(Mcp23017Bank1::GpioB) ? chip_.readAgain(gpioB) : chip_.read(Mcp23017Bank1::GpioB, gpioB);
        })) {
        return error;
    }
    if (const int error = retried([&] { return chip_.stream(Mcp23017Bank1::GpioB, leave); })) {
        return error;
    }
    if (const int error = retried([&] { return chip_.write(Mcp23017Bank1::IodirB, kPortBOutputs); })) {
        return error;
    }
    busy_ = (gpioB & pins.data[3]) != 0;
    return 0;
}

int Mcp23017Backpack::configurePortA() {
    const std::pair<Mcp23017Bank1, std::uint8_t> steps[] = {
        {Mcp23017Bank1::OlatA, portA_.olat},
        {Mcp23017Bank1::IpolA, portA_.ipol},
        {Mcp23017Bank1::GppuA, portA_.gppu},
        {Mcp23017Bank1::IodirA, portA_.iodir},
    };
    for (const auto &step : steps) {
        if (const int error = retried([&] { return chip_.write(step.first, step.second); })) {
            return error;
        }
    }
    return 0;
}

int Mcp23017Backpack::readPins(std::uint8_t &) { return EOPNOTSUPP; }

int Mcp23017Backpack::letEnableFall(std::uint8_t e) {
    std::uint8_t latch = 0;
    if (const int error = retried([&] { return chip_.read(Mcp23017Bank1::OlatB, latch); })) {
        return error;
    }
    return retried([&] { return chip_.write(Mcp23017Bank1::OlatB, static_cast<std::uint8_t>(latch & ~e)); });
}

int Mcp23017Backpack::showSideLeds(unsigned colour, bool send) {
    if (portA_.leds == 0) {
        return 0;
    }
    const std::uint8_t levels = ledLevels(row(), periphtables::kPortA, colour);
    portA_.olat = static_cast<std::uint8_t>((portA_.olat & ~portA_.leds) | (levels & portA_.leds));
    portA_.pattern = expectedPattern(portA_);
    return send ? chip_.write(Mcp23017Bank1::OlatA, portA_.olat) : 0;
}

int Mcp23017Backpack::lostConfiguration(bool &lost) {
    // After a power cycle the chip is back in bank 0, where this address is
    // GPINTENB (0 at power-on) instead of IOCON. A write to OLATA's address
    // can put it in bank 1 again by accident (in bank 0 that is IOCON, and
    // an LED pattern may read as BANK and SEQOP): port B is then still all
    // inputs, which only the configuration changes.
    std::uint8_t iocon = 0, iodirB = 0;
    if (const int error = chip_.read(Mcp23017Bank1::Iocon, iocon)) {
        return error;
    }
    lost = iocon != Mcp23017::kIoconInUse;
    if (lost) {
        return 0;
    }
    const int error = chip_.read(Mcp23017Bank1::IodirB, iodirB);
    lost = error == 0 && iodirB != kPortBOutputs;
    return error;
}

int Mcp23017Backpack::scrub(std::uint8_t idle, bool &lost) {
    if (const int error = retried([&] { return lostConfiguration(lost); }); error != 0 || lost) {
        return error;
    }
    std::uint8_t latchB = 0;
    if (const int error = retried([&] { return chip_.read(Mcp23017Bank1::OlatB, latchB); })) {
        return error;
    }
    lost = (latchB & bits().e) != 0;
    if (lost) {
        return 0;
    }
    if ((latchB & portBLeds_) != (idle & portBLeds_)) {
        if (const int error = retried([&] { return chip_.write(Mcp23017Bank1::OlatB, idle); })) {
            return error;
        }
    }
    // Port A as configure() sets it: the keys, the LEDs on it, the spare pins.
    const std::pair<Mcp23017Bank1, std::uint8_t> expected[] = {{Mcp23017Bank1::OlatA, portA_.olat},
                                                               {Mcp23017Bank1::IpolA, portA_.ipol},
                                                               {Mcp23017Bank1::GppuA, portA_.gppu},
                                                               {Mcp23017Bank1::IodirA, portA_.iodir}};
    return mendRegisters<Mcp23017, Mcp23017Bank1>(chip_, expected);
}

int Mcp23017Backpack::readKeys(std::uint8_t &levels, bool &unconfigured) {
    unconfigured = false;
    std::uint8_t gpioA = 0;
    const bool toldFromIocon = (Mcp23017::kIoconInUse & portA_.checked) != portA_.pattern;
    if (portA_.bareReads && toldFromIocon && chip_.pointerOn(Mcp23017Bank1::GpioA)) {
        // 2 bytes on the bus: the address and GPIOA. A read that failed
        // moved no pointer: it is repeated as it is.
        if (const int error = chip_.readAgain(gpioA)) {
            return error;
        }
        const bool allHeld = keyLevels(gpioA) == 0;
        if (!allHeld && (gpioA & portA_.checked) == portA_.pattern) {
            levels = keyLevels(gpioA);
            return 0;
        }
        chip_.forgetPointer(); // moved: read GPIOA by its address
    }
    if (const int error = chip_.read(Mcp23017Bank1::GpioA, gpioA)) {
        return error;
    }
    if ((gpioA & portA_.checked) != portA_.pattern) {
        chip_.forgetPointer();
        unconfigured = true;
        return 0;
    }
    levels = keyLevels(gpioA);
    return 0;
}

} // namespace periph
