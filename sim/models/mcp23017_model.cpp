// SPDX-License-Identifier: MIT
#include "mcp23017_model.h"

namespace periphsim {

Mcp23017Model::Mcp23017Model(ViolationLog &violations, std::string name, std::uint16_t address)
    : name_(std::move(name)), address_(address), lcd_(violations, name_) {
    // Powered long before the program starts, and not written since.
    reset();
    lcd_.powerOn(Hd44780Model::kPoweredLongAgo, backpackPins(portB_));
}

void Mcp23017Model::reset() {
    // Power-on reset: every pin an input, everything else 0, bank 0.
    registers_.fill(0);
    registers_[kIodirA] = 0xFF;
    registers_[kIodirB] = 0xFF;
    pointer_ = 0;
    portB_ = 0xFF; // inputs, pulled high by the display
}

void Mcp23017Model::powerCycle(Micros now) {
    reset();
    lcd_.powerOn(now, backpackPins(portB_));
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

std::uint8_t Mcp23017Model::portALevels() const {
    // Inputs: a pressed key pulls to ground; a released key reads high only
    // through the pull-up, an input without one floats (read as low).
    std::uint8_t levels = 0;
    const std::uint8_t pressed = pressedKeys_.load();
    for (int bit = 0; bit < 8; ++bit) {
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        bool high;
        if (registers_[kIodirA] & mask) {
            high = bit < kKeys ? !(pressed & mask) && (registers_[kGppuA] & mask) : (registers_[kGppuA] & mask);
        } else {
            high = registers_[kOlatA] & mask;
        }
        if (high) {
            levels |= mask;
        }
    }
    return levels;
}

std::uint8_t Mcp23017Model::portBLevels() const {
    // Outputs read their latch; inputs what the display drives on D4..D7
    // during a read cycle, else the display's pull-ups (high).
    std::uint8_t outside = 0xFF;
    if (lcd_.drivingData()) {
        outside = static_cast<std::uint8_t>(0x0F | lcd_.drivenData() << 4);
    }
    return static_cast<std::uint8_t>((registers_[kOlatB] & ~registers_[kIodirB]) | (outside & registers_[kIodirB]));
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
        return static_cast<std::uint8_t>(portBLevels() ^ (registers_[kIpolB] & registers_[kIodirB]));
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
    updatePortB(at);
}

void Mcp23017Model::updatePortB(Micros at) {
    // Outputs drive the latch; inputs are pulled high by the display's inputs.
    const std::uint8_t levels =
        static_cast<std::uint8_t>((registers_[kOlatB] & ~registers_[kIodirB]) | registers_[kIodirB]);
    if (levels != portB_) {
        portB_ = levels;
        lcd_.setPins(backpackPins(levels), at);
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
