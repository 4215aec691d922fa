// SPDX-License-Identifier: MIT
#include "mcp23017_model.h"

namespace periphsim {

Mcp23017Model::Mcp23017Model(ViolationLog &violations, std::string name, std::uint16_t address,
                             const BackpackRow &row)
    : name_(std::move(name)), address_(address), row_(row), lcd_(violations, name_) {
    // Powered long before the program starts, and not written since.
    reset();
    lcd_.powerOn(Hd44780Model::kPoweredLongAgo, displayPins(row_, ports_));
}

void Mcp23017Model::reset() {
    // Power-on reset: every pin an input, everything else 0, bank 0.
    registers_.fill(0);
    registers_[kIodirA] = 0xFF;
    registers_[kIodirB] = 0xFF;
    pointer_ = 0;
    ports_ = {0xFF, 0xFF}; // inputs, pulled high on the display's side
}

void Mcp23017Model::powerCycle(Micros now) {
    reset();
    lcd_.powerOn(now, displayPins(row_, ports_));
}

void Mcp23017Model::setKey(int key, bool pressed) {
    const std::uint8_t before = portALevels();
    const auto bit = static_cast<std::uint8_t>(1u << key);
    if (pressed) {
        pressedKeys_ |= bit;
    } else {
        pressedKeys_ &= static_cast<std::uint8_t>(~bit);
    }
    checkInterrupts(before);
}

void Mcp23017Model::checkInterrupts(std::uint8_t before) {
    // GPINTEN enables a pin; INTCON chooses between a change from its last
    // level (0) and a difference from DEFVAL (1). The first interrupt is
    // captured: INTF marks its pins, INTCAP holds the port at that moment,
    // until GPIO or INTCAP is read.
    const std::uint8_t levels = portALevels();
    const std::uint8_t compare = registers_[kIntconA];
    const std::uint8_t fired = registers_[kGpintenA] &
                               ((compare & (levels ^ registers_[kDefvalA])) | (~compare & (levels ^ before)));
    if (fired != 0 && registers_[kIntfA] == 0) {
        registers_[kIntfA] = fired;
        registers_[kIntcapA] = static_cast<std::uint8_t>(levels ^ (registers_[kIpolA] & registers_[kIodirA]));
    }
}

void Mcp23017Model::clearInterrupt() {
    registers_[kIntfA] = 0;
    registers_[kIntcapA] = 0;
    // A pin that still differs from DEFVAL interrupts again at once.
    checkInterrupts(portALevels());
}

bool Mcp23017Model::keyPressed(int key) const { return (pressedKeys_.load() >> key) & 1u; }

std::uint8_t Mcp23017Model::toBank0(std::uint8_t pointer) const {
    if (!bank1()) {
        return pointer < kRegisterCount ? pointer : kInvalid;
    }
    // Bank 1: port A registers at 0x00..0x0A, port B at 0x10..0x1A.
    const std::uint8_t index = pointer & 0x0F;
    if (index > 0x0A || (pointer & 0xE0) != 0) {
        return kInvalid;
    }
    return static_cast<std::uint8_t>(index * 2 + ((pointer & 0x10) ? 1 : 0));
}

void Mcp23017Model::advance() {
    if (toBank0(pointer_) == kInvalid) {
        ++pointer_; // past the map: on through the addresses
        return;
    }
    const bool seqop = sequentialOff();
    if (!bank1()) {
        // Bank 0: sequential through all registers, or with SEQOP toggling
        // between the A and B register of a pair.
        pointer_ = seqop ? static_cast<std::uint8_t>(pointer_ ^ 1) : static_cast<std::uint8_t>((pointer_ + 1) % kRegisterCount);
        return;
    }
    if (seqop) {
        return; // bank 1 with SEQOP: the pointer stays
    }
    const std::uint8_t index = pointer_ & 0x0F;
    if (index < 0x0A) {
        ++pointer_;
    } else {
        pointer_ = (pointer_ & 0x10) ? 0x00 : 0x10;
    }
}

std::uint8_t Mcp23017Model::portLevels(int port) const {
    // Outputs read their latch. Inputs: a pressed key pulls to ground, a
    // released one reads high only through the pull-up; a pin on the
    // display's side reads what the display puts there (high, or a data
    // line it drives in a read cycle); any other input floats without its
    // pull-up (read as low).
    const std::uint8_t iodir = registers_[port == 0 ? kIodirA : kIodirB];
    const std::uint8_t olat = registers_[port == 0 ? kOlatA : kOlatB];
    const std::uint8_t pullUps = registers_[port == 0 ? kGppuA : kGppuB];
    std::uint8_t keyPins = 0, released = 0;
    const std::uint8_t pressed = pressedKeys_.load();
    for (int key = 0; key < row_.keys.count; ++key) {
        const std::uint8_t mask = pinMask(row_.keys.pins[static_cast<std::size_t>(key)], port);
        keyPins |= mask;
        if (((pressed >> key) & 1u) == 0) {
            released |= mask;
        }
    }
    const std::uint8_t displaySide = displaySidePins(row_, port);
    const auto inputs = static_cast<std::uint8_t>((keyPins & released & pullUps) |
                                                  (displaySide & ~keyPins & displayDrives(row_, lcd_, port)) |
                                                  (~keyPins & ~displaySide & pullUps));
    return static_cast<std::uint8_t>((olat & ~iodir) | (inputs & iodir));
}

std::uint8_t Mcp23017Model::load(std::uint8_t reg) {
    switch (reg) {
    case kGpioA: {
        const auto value = static_cast<std::uint8_t>(portALevels() ^ (registers_[kIpolA] & registers_[kIodirA]));
        clearInterrupt();
        return value;
    }
    case kIntcapA: {
        const std::uint8_t value = registers_[kIntcapA];
        clearInterrupt();
        return value;
    }
    case kGpioB:
        return static_cast<std::uint8_t>(portLevels(1) ^ (registers_[kIpolB] & registers_[kIodirB]));
    case kIoconAlias:
        return registers_[kIocon];
    default:
        return registers_[reg];
    }
}

void Mcp23017Model::store(std::uint8_t reg, std::uint8_t value, Micros at) {
    const std::uint8_t before = portALevels();
    switch (reg) {
    case kGpioA:
        registers_[kOlatA] = value;
        break;
    case kGpioB:
        registers_[kOlatB] = value;
        break;
    case kIocon:
    case kIoconAlias:
        registers_[kIocon] = value & 0xFE; // bit 0 is unimplemented and reads 0
        break;
    case kIntfA:
    case kIntfB:
    case kIntcapA:
    case kIntcapB:
        return; // read-only
    default:
        registers_[reg] = value;
        break;
    }
    checkInterrupts(before);
    updateDisplay(at);
}

void Mcp23017Model::updateDisplay(Micros at) {
    // Outputs drive the latch; inputs are pulled high on the display's side.
    const PortLevels levels = {
        static_cast<std::uint8_t>((registers_[kOlatA] & ~registers_[kIodirA]) | registers_[kIodirA]),
        static_cast<std::uint8_t>((registers_[kOlatB] & ~registers_[kIodirB]) | registers_[kIodirB])};
    if (levels != ports_) {
        ports_ = levels;
        lcd_.setPins(displayPins(row_, levels), at);
    }
}

void Mcp23017Model::write(std::span<const std::uint8_t> bytes, const ByteTimes &times) {
    if (bytes.empty()) {
        return;
    }
    pointer_ = bytes[0];
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        // Addresses past the map are acknowledged and ignored.
        if (const std::uint8_t reg = toBank0(pointer_); reg != kInvalid) {
            store(reg, bytes[i], times.of(i + 1));
        }
        advance();
    }
}

void Mcp23017Model::read(std::span<std::uint8_t> bytes, const ByteTimes &) {
    for (std::uint8_t &byte : bytes) {
        // Addresses past the map are acknowledged; the datasheet leaves what
        // they read open, and this model reads 0.
        const std::uint8_t reg = toBank0(pointer_);
        byte = reg == kInvalid ? 0 : load(reg);
        advance();
    }
}

} // namespace periphsim
