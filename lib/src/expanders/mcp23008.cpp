// SPDX-License-Identifier: MIT
#include "expanders/mcp23008.h"

#include <algorithm>
#include <cerrno>

#include "support/retry.h"

namespace periph {
namespace {

constexpr std::uint8_t kIodir = 0x00, kIocon = 0x05, kGpio = 0x09, kOlat = 0x0A;
constexpr std::uint8_t kIoconSeqop = 0x20;
constexpr std::uint8_t kPowerOnIodir = 0xFF;

} // namespace

int Mcp23008::write(std::uint8_t reg, std::uint8_t value) {
    const std::uint8_t bytes[2] = {reg, value};
    return bus_.write(address_, bytes);
}

std::uint8_t Mcp23008::spareInput(const BackpackRow &row) {
    const periphtables::DisplayWiring &pins = row.wiring;
    std::uint8_t used = ledMask(row, periphtables::kPortA);
    for (const ExpanderPin pin : {pins.rs, pins.rw, pins.e, pins.data[0], pins.data[1], pins.data[2], pins.data[3]}) {
        if (pin != pins.rw || pins.rwWired) {
            used |= maskOn(pin, periphtables::kPortA);
        }
    }
    const auto spare = static_cast<std::uint8_t>(~used);
    return static_cast<std::uint8_t>(spare & -spare); // the lowest
}

int Mcp23008::readIodir(std::uint8_t &iodir) {
    const std::uint8_t reg = kIodir;
    return bus_.writeRead(address_, {&reg, 1}, {&iodir, 1});
}

int Mcp23008::findPowerOnState(bool &poweredUp) {
    std::uint8_t iodir = 0;
    if (const int error = retried([&] { return readIodir(iodir); })) {
        return error;
    }
    poweredUp = iodir == kPowerOnIodir;
    return 0;
}

int Mcp23008::configure(std::uint8_t idle) {
    // One bank only: IOCON is at 0x05 whatever state the chip is in.
    if (const int error = retried([&] { return write(kIocon, kIoconSeqop); })) {
        return error;
    }
    // The pins float high while they are inputs, and a chip reset under a
    // running program may have had some made outputs by a write that ran
    // on into IODIR: every pin keeps the level it reads now. With RW tied
    // low, E falling is a write cycle, so it falls alone (the controller is
    // set up by instruction next, whatever that wrote), then the port idles.
    std::uint8_t pins = 0;
    const std::uint8_t gpio = kGpio;
    if (const int error = retried([&] { return bus_.writeRead(address_, {&gpio, 1}, {&pins, 1}); })) {
        return error;
    }
    const std::uint8_t steps[][2] = {{kOlat, leavingInputs(e_, leds_, idle, pins)}, {kIodir, iodir_}, {kOlat, idle}};
    for (const auto &step : steps) {
        if (const int error = retried([&] { return write(step[0], step[1]); })) {
            return error;
        }
    }
    return 0;
}

int Mcp23008::writePort(std::span<const std::uint8_t> values) {
    // OLAT's address, then the values: SEQOP keeps the pointer on OLAT.
    frame_[0] = kOlat;
    std::copy(values.begin(), values.end(), frame_.begin() + 1);
    return bus_.write(address_, {frame_.data(), values.size() + 1});
}

int Mcp23008::lostConfiguration(bool &lost) {
    std::uint8_t iodir = 0;
    const int error = readIodir(iodir);
    lost = error == 0 && iodir != iodir_;
    return error;
}

int Mcp23008::readPins(std::uint8_t &) { return EOPNOTSUPP; }

} // namespace periph
