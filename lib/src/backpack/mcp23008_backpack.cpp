// SPDX-License-Identifier: MIT
#include "backpack/mcp23008_backpack.h"

#include <cerrno>
#include <utility>

#include "backpack/register_mend.h"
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
    allInputs_ = poweredUp;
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
    // Where IODIR was just read all inputs, every pin floats high, whatever
    // the latch holds.
    std::uint8_t pins = 0xFF;
    if (!std::exchange(allInputs_, false)) {
        std::uint8_t latch = 0, iodir = 0;
        if (const int error = retried([&] { return chip_.read(Register::Olat, latch); })) {
            return error;
        }
        if (const int error = retried([&] { return chip_.read(Register::Iodir, iodir); })) {
            return error;
        }
        pins = driven(latch, iodir);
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

int Mcp23008Backpack::scrub(std::uint8_t idle, bool &lost) {
    // IODIR and IOCON as the check reads them: after a reset, the port
    // values streamed since (SEQOP cleared, the pointer running on) land in
    // them, and mending them would hide the reset. Either otherwise than
    // set is a reset, and so is E high at rest.
    std::uint8_t iodir = 0, iocon = 0, latch = 0;
    const std::pair<Register, std::uint8_t *> reads[] = {
        {Register::Iodir, &iodir}, {Register::Iocon, &iocon}, {Register::Olat, &latch}};
    for (const auto &[reg, value] : reads) {
        if (const int error = retried([&, reg = reg, value = value] { return chip_.read(reg, *value); })) {
            return error;
        }
    }
    lost = iodir != iodir_ || iocon != Mcp23008::kIoconSeqop || (latch & bits().e) != 0;
    if (lost) {
        return 0;
    }
    // The rest at their power-on 0, which the driver relies on (IPOL and
    // GPINTEN would change nothing a display shows, GPPU only the spare
    // input: they are the driver's too).
    const std::pair<Register, std::uint8_t> expected[] = {{Register::Ipol, 0}, {Register::Gpinten, 0}, {Register::Gppu, 0}};
    if (const int error = mendRegisters<Mcp23008, Register>(chip_, expected)) {
        return error;
    }
    if ((latch & leds_) != (idle & leds_)) {
        return retried([&] { return chip_.write(Register::Olat, idle); });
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
