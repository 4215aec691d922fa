// SPDX-License-Identifier: MIT
#include "led_driver_models.h"

#include <cstdio>

namespace periphsim {
namespace {

// Models two I2C LED drivers as register arrays, from which lit() works out whether an output
// shows light. A write to the first sets a pointer and step mode from its control byte, then
// stores the data through advance(); both persist, so a later read goes on from where the write
// stopped. The second keeps no pointer and takes one register and value a message. Power cycling
// restores the reset contents, and protocol misuse goes to the shared violation log.
constexpr std::uint8_t kMode1 = 0x00, kGrpPwm = 0x06, kLedOut = 0x08;
constexpr std::uint8_t kSleep = 0x10;
// MODE1, MODE2, PWM0..3, GRPPWM, GRPFREQ, LEDOUT, SUBADR1..3, ALLCALLADR.
constexpr std::array<std::uint8_t, 13> kPca9633Reset = {0x11, 0x01, 0, 0, 0, 0, 0xFF, 0, 0, 0xE2, 0xE4, 0xE8, 0xE0};

} // namespace

Pca9633Model::Pca9633Model(ViolationLog &violations, std::string name, std::uint16_t address)
    : violations_(violations), name_(std::move(name)), address_(address) {
    powerCycle(0);
}

void Pca9633Model::powerCycle(Micros) {
    registers_ = kPca9633Reset;
    pointer_ = 0;
    autoIncrement_ = 0;
}

// Runs after each data byte, read or written, even one that was dropped. Control byte 0xA4 (mode
// 101, pointer 4) puts three bytes in registers 4, 5 and 2.
void Pca9633Model::advance() {
    switch (autoIncrement_) {
    case 0b100: pointer_ = pointer_ >= 0x0C ? 0x00 : static_cast<std::uint8_t>(pointer_ + 1); break;
    case 0b101: pointer_ = pointer_ >= 0x05 || pointer_ < 0x02 ? 0x02 : static_cast<std::uint8_t>(pointer_ + 1); break;
    case 0b110: pointer_ = pointer_ == 0x06 ? 0x07 : 0x06; break;
    case 0b111: pointer_ = pointer_ >= 0x07 || pointer_ < 0x02 ? 0x02 : static_cast<std::uint8_t>(pointer_ + 1); break;
    default: break; // no auto-increment
    }
}

void Pca9633Model::write(std::span<const std::uint8_t> bytes, const ByteTimes &times) {
    if (bytes.empty()) {
        return;
    }
    pointer_ = bytes[0] & 0x0F;
    autoIncrement_ = static_cast<std::uint8_t>(bytes[0] >> 5);
    if (pointer_ > 0x0C) {
        violations_.flag(times.of(1), name_, "register pointer beyond ALLCALLADR");
    }
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        // A byte past the map is dropped, but under mode 100 the pointer then wraps to 0, so the
        // next byte lands in MODE1.
        if (pointer_ <= 0x0C) {
            // MODE1's bits 7..5 read back the auto-increment setting.
            registers_[pointer_] = pointer_ == kMode1 ? static_cast<std::uint8_t>(bytes[i] & 0x1F) : bytes[i];
        }
        advance();
    }
}

void Pca9633Model::read(std::span<std::uint8_t> bytes, const ByteTimes &) {
    for (std::uint8_t &byte : bytes) {
        byte = pointer_ <= 0x0C ? registers_[pointer_] : 0x00;
        if (pointer_ == kMode1) {
            // The shift binds before the OR: a stored 0x11 under mode 100 reads as 0x91.
            byte = static_cast<std::uint8_t>(byte | autoIncrement_ << 5);
        }
        advance();
    }
}

bool Pca9633Model::lit(int output) const {
    // Two bits an output: LEDOUT 0x08 gives output 1 the value 2, so its PWM in register 3
    // decides.
    const int ldr = registers_[kLedOut] >> (2 * output) & 0x3;
    const bool running = (registers_[kMode1] & kSleep) == 0;
    const std::uint8_t pwm = registers_[static_cast<std::size_t>(2 + output)];
    switch (ldr) {
    case 1: return true;
    case 2: return running && pwm > 0;
    case 3: return running && pwm > 0 && registers_[kGrpPwm] > 0;
    default: return false;
    }
}

Sgm31323Model::Sgm31323Model(ViolationLog &violations, std::string name, std::uint16_t address)
    : violations_(violations), name_(std::move(name)), address_(address) {
    powerCycle(0);
}

void Sgm31323Model::powerCycle(Micros) { registers_.fill(0); }

void Sgm31323Model::write(std::span<const std::uint8_t> bytes, const ByteTimes &times) {
    if (bytes.empty()) {
        return;
    }
    // Flagged only: the first value is still stored below and the rest ignored.
    if (bytes.size() > 2) {
        // Whether the pointer moves on is not documented.
        violations_.flag(times.of(1), name_, "a write of more than one register's value");
    }
    const std::uint8_t reg = bytes[0];
    if (bytes.size() < 2) {
        return;
    }
    if (reg >= registers_.size()) {
        violations_.flag(times.of(1), name_, "write to an unknown register");
        return;
    }
    // Only the low three bits count, so 0x0F resets too.
    if (reg == 0x00 && (bytes[1] & 0x07) == 0x07) {
        registers_.fill(0); // reset
        return;
    }
    registers_[reg] = bytes[1];
}

void Sgm31323Model::read(std::span<std::uint8_t> bytes, const ByteTimes &times) {
    violations_.flag(times.of(0), name_, "read of a chip whose reads no source documents");
    for (std::uint8_t &byte : bytes) {
        byte = 0x00;
    }
}

bool Sgm31323Model::lit(int output) const {
    const int mode = registers_[0x04] >> (2 * output) & 0x3;
    // With 0x10 in register 4, output 2 has mode 1 and is lit if register 8 is nonzero.
    return mode != 0 && registers_[static_cast<std::size_t>(0x06 + output)] > 0;
}

} // namespace periphsim
