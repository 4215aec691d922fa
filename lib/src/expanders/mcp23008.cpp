// SPDX-License-Identifier: MIT
#include "expanders/mcp23008.h"

#include <algorithm>
#include <cerrno>

#include "support/retry.h"

namespace periph {
namespace {

constexpr std::uint8_t kIodir = 0x00, kIocon = 0x05, kOlat = 0x0A;
constexpr std::uint8_t kIoconSeqop = 0x20;
constexpr std::uint8_t kPowerOnIodir = 0xFF;

} // namespace

int Mcp23008::write(std::uint8_t reg, std::uint8_t value) {
    const std::uint8_t bytes[2] = {reg, value};
    return bus_.write(address_, bytes);
}

int Mcp23008::configure(std::uint8_t idle, bool &poweredUp) {
    // One bank only: IOCON is at 0x05 whatever state the chip is in.
    if (const int error = retried([&] { return write(kIocon, kIoconSeqop); })) {
        return error;
    }
    std::uint8_t iodir = 0;
    const std::uint8_t reg = kIodir;
    if (const int error = retried([&] { return bus_.writeRead(address_, {&reg, 1}, {&iodir, 1}); })) {
        return error;
    }
    poweredUp = iodir == kPowerOnIodir;
    // The pins float high while they are inputs: with RW tied low, E
    // falling is a write cycle, so it falls alone (the controller is set up
    // by instruction next, whatever that wrote), then the port idles.
    const std::uint8_t steps[][2] = {{kOlat, leavingInputs(e_, leds_, idle)}, {kIodir, 0x00}, {kOlat, idle}};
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
    // IOCON is 0 at power-on; the driver set SEQOP.
    std::uint8_t iocon = 0;
    const std::uint8_t reg = kIocon;
    const int error = bus_.writeRead(address_, {&reg, 1}, {&iocon, 1});
    lost = error == 0 && iocon != kIoconSeqop;
    return error;
}

int Mcp23008::readPins(std::uint8_t &) { return EOPNOTSUPP; }

} // namespace periph
