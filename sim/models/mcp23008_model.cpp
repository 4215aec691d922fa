// SPDX-License-Identifier: MIT
#include "mcp23008_model.h"

namespace periphsim {
namespace {

// IOCON: bits 7, 6 and 0 are unimplemented and read 0.
constexpr std::uint8_t kIoconImplemented = 0x3E;
constexpr std::uint8_t kSeqop = 0x20;

} // namespace

Mcp23008Model::Mcp23008Model(ViolationLog &violations, std::string name, std::uint16_t address,
                             const BackpackRow &row)
    : row_(row), name_(std::move(name)), address_(address), lcd_(violations, name_) {
    // Powered long before the program starts, and not written since.
    reset();
    lcd_.powerOn(Hd44780Model::kPoweredLongAgo, displayPins(row_, {port_, 0xFF}));
}

void Mcp23008Model::reset() {
    // Power-on reset: every pin an input, every other register 0.
    registers_.fill(0);
    registers_[kIodir] = 0xFF;
    pointer_ = 0;
    port_ = 0xFF;
}

void Mcp23008Model::powerCycle(Micros now) {
    reset();
    lcd_.powerOn(now, displayPins(row_, {port_, 0xFF}));
}

std::uint8_t Mcp23008Model::load(std::uint8_t reg) const {
    if (reg != kGpio) {
        return registers_[reg];
    }
    // Outputs read their latch; inputs on the display's side read high (RW
    // is tied low, so the display never drives a data line); any other
    // input floats without its pull-up (read as low).
    const std::uint8_t iodir = registers_[kIodir];
    const std::uint8_t displaySide = displaySidePins(row_, 0);
    const auto inputs = static_cast<std::uint8_t>(displaySide | (~displaySide & registers_[kGppu]));
    const auto levels = static_cast<std::uint8_t>((registers_[kOlat] & ~iodir) | (inputs & iodir));
    return static_cast<std::uint8_t>(levels ^ (registers_[kIpol] & iodir));
}

void Mcp23008Model::store(std::uint8_t reg, std::uint8_t value, Micros at) {
    switch (reg) {
    case kGpio:
    case kOlat:
        registers_[kOlat] = value;
        break;
    case kIocon:
        registers_[kIocon] = value & kIoconImplemented;
        break;
    case kIntf:
    case kIntcap:
        return; // read-only
    default:
        registers_[reg] = value;
        break;
    }
    updateDisplay(at);
}

void Mcp23008Model::updateDisplay(Micros at) {
    // Outputs drive the latch; inputs are pulled high on the display's side.
    const auto levels =
        static_cast<std::uint8_t>((registers_[kOlat] & ~registers_[kIodir]) | registers_[kIodir]);
    if (levels != port_) {
        port_ = levels;
        lcd_.setPins(displayPins(row_, {levels, 0xFF}), at);
    }
}

void Mcp23008Model::advance() {
    if ((registers_[kIocon] & kSeqop) != 0) {
        return; // sequential operation off: the pointer stays
    }
    pointer_ = static_cast<std::uint8_t>((pointer_ + 1) % kRegisterCount);
}

void Mcp23008Model::write(std::span<const std::uint8_t> bytes, const ByteTimes &times) {
    if (bytes.empty()) {
        return;
    }
    pointer_ = bytes[0];
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        // Addresses past the map are acknowledged and ignored.
        if (pointer_ < kRegisterCount) {
            store(pointer_, bytes[i], times.of(i + 1));
            advance();
        } else {
            ++pointer_;
        }
    }
}

void Mcp23008Model::read(std::span<std::uint8_t> bytes, const ByteTimes &) {
    for (std::uint8_t &byte : bytes) {
        // Past the map the datasheet leaves the value open; this model reads 0.
        if (pointer_ < kRegisterCount) {
            byte = load(pointer_);
            advance();
        } else {
            byte = 0;
            ++pointer_;
        }
    }
}

} // namespace periphsim
