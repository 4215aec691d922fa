// SPDX-License-Identifier: MIT
#include "backpack/mcp23008_backpack.h"

#include <cerrno>

#include "support/retry.h"

namespace periph {

using Register = Mcp23008::Register;

std::uint8_t Mcp23008Backpack::spareInput(const BackpackRow &row) {
    const auto spare =
        static_cast<std::uint8_t>(~(ledMask(row, periphtables::kPortA) | displayMask(row, periphtables::kPortA)));
    return static_cast<std::uint8_t>(spare & -spare); // the lowest
}

int Mcp23008Backpack::findPowerOnState(bool &poweredUp) {
    std::uint8_t iodir = 0;
    if (const int error = retried([&] { return chip_.read(Register::Iodir, iodir); })) {
        return error;
    }
    poweredUp = iodir == Mcp23008::kPowerOnIodir;
    return 0;
}

int Mcp23008Backpack::configure(std::uint8_t idle) {
    // One bank only: IOCON is at 0x05 whatever state the chip is in.
    if (const int error = retried([&] { return chip_.write(Register::Iocon, Mcp23008::kIoconSeqop); })) {
        return error;
    }
    // The pins float high while they are inputs, and a chip reset under a
    // running program may have had some made outputs by a write that ran
    // on into IODIR: every pin keeps the level it reads now. With RW tied
    // low, E falling is a write cycle, so it falls alone (the controller is
    // set up by instruction next, whatever that wrote), then the port idles.
    std::uint8_t pins = 0;
    if (const int error = retried([&] { return chip_.read(Register::Gpio, pins); })) {
        return error;
    }
    const std::pair<Register, std::uint8_t> steps[] = {
        {Register::Olat, leavingInputs(bits().e, leds_, idle, pins)},
        {Register::Iodir, iodir_},
        {Register::Olat, idle},
    };
    for (const auto &step : steps) {
        if (const int error = retried([&] { return chip_.write(step.first, step.second); })) {
            return error;
        }
    }
    return 0;
}

int Mcp23008Backpack::lostConfiguration(bool &lost) {
    std::uint8_t iodir = 0;
    const int error = chip_.read(Register::Iodir, iodir);
    lost = error == 0 && iodir != iodir_;
    return error;
}

int Mcp23008Backpack::readPins(std::uint8_t &) { return EOPNOTSUPP; }

int Mcp23008Backpack::letEnableFall(std::uint8_t e) {
    std::uint8_t latch = 0;
    if (const int error = retried([&] { return chip_.read(Register::Olat, latch); })) {
        return error;
    }
    return retried([&] { return chip_.write(Register::Olat, static_cast<std::uint8_t>(latch & ~e)); });
}

} // namespace periph
