// SPDX-License-Identifier: MIT
// The port the display's pins are wired to, as the controller sees it:
// values put on it in turn, and its pins read back where the wiring allows.
// Results are 0 or an errno.
#pragma once

#include <cstdint>
#include <span>

namespace periph {

class DisplayPort {
public:
    virtual ~DisplayPort() = default;

    // Puts the values on the port in turn, in as few transactions as the
    // chip allows (at most PortStream::kCapacity values).
    virtual int writePort(std::span<const std::uint8_t> values) = 0;
    // Whether the port can be read back, so the controller can be read (RW
    // wired, the data lines readable without a change of direction).
    virtual bool readsDisplay() const = 0;
    // Reads the port's pins once.
    virtual int readPins(std::uint8_t &pins) = 0;
    // After a transfer that failed part-way, the port holds one of its
    // values, E perhaps high: E (the bits of `e`) falls alone, every other
    // pin keeping the level the chip holds now, so that no edge latches
    // anything but what those pins already hold.
    virtual int letEnableFall(std::uint8_t e) = 0;
};

} // namespace periph
