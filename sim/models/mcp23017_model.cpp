// SPDX-License-Identifier: MIT
#include "mcp23017_model.h"

namespace periphsim {

Mcp23017Model::Mcp23017Model(ViolationLog &violations, std::string name, std::uint16_t address)
    : violations_(violations), name_(std::move(name)), address_(address), lcd_(violations, name_) {
    powerCycle(0);
}

void Mcp23017Model::powerCycle(Micros now) {
    registers_.fill(0);
    registers_[kIodirA] = 0xFF;
    registers_[kIodirB] = 0xFF;
    pointer_ = 0;
    portB_ = 0xFF; // inputs, pulled high by the display
    lcd_.powerOn(now, backpackPins(portB_));
}

void Mcp23017Model::setKey(int key, bool pressed) {
    const auto bit = static_cast<std::uint8_t>(1u << key);
    if (pressed) {
        pressedKeys_ |= bit;
    } else {
        pressedKeys_ &= static_cast<std::uint8_t>(~bit);
    }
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

std::uint8_t Mcp23017Model::load(std::uint8_t reg) const {
    switch (reg) {
    case kGpioA:
        return static_cast<std::uint8_t>(portALevels() ^ (registers_[kIpolA] & registers_[kIodirA]));
    case kGpioB:
        return static_cast<std::uint8_t>(portB_ ^ (registers_[kIpolB] & registers_[kIodirB]));
    case kIoconAlias:
        return registers_[kIocon];
    default:
        return registers_[reg];
    }
}

void Mcp23017Model::store(std::uint8_t reg, std::uint8_t value, Micros at) {
    switch (reg) {
    case kGpioA:
        registers_[kOlatA] = value;
        break;
    case kGpioB:
        registers_[kOlatB] = value;
        break;
    case kIoconAlias:
        registers_[kIocon] = value;
        break;
    default:
        registers_[reg] = value;
        break;
    }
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
        const std::uint8_t reg = toBank0(pointer_);
        if (reg == kInvalid) {
            violations_.flag(times.of(i + 1), name_, "write to unused register address " + std::to_string(pointer_));
        } else {
            store(reg, bytes[i], times.of(i + 1));
        }
        advance();
    }
}

void Mcp23017Model::read(std::span<std::uint8_t> bytes, const ByteTimes &times) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t reg = toBank0(pointer_);
        if (reg == kInvalid) {
            violations_.flag(times.of(i + 1), name_, "read of unused register address " + std::to_string(pointer_));
            bytes[i] = 0;
        } else {
            bytes[i] = load(reg);
        }
        advance();
    }
}

} // namespace periphsim
