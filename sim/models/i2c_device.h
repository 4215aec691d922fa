// SPDX-License-Identifier: MIT
// What a device model on the simulated I2C bus sees of a transaction.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "model_time.h"

namespace periphsim {

// When each byte of a message has crossed the bus: byte i (0 = the address
// byte) at first + i * perByte.
struct ByteTimes {
    Micros first;
    Micros perByte;
    Micros of(std::size_t index) const { return first + static_cast<Micros>(index) * perByte; }
};

class I2cDevice {
public:
    virtual ~I2cDevice() = default;
    virtual std::uint16_t address() const = 0;
    virtual const std::string &name() const = 0;
    // A write message after its address byte; data byte i ends at times.of(i + 1).
    virtual void write(std::span<const std::uint8_t> bytes, const ByteTimes &times) = 0;
    virtual void read(std::span<std::uint8_t> bytes, const ByteTimes &times) = 0;
    // Power removed and applied again at `now`.
    virtual void powerCycle(Micros now) = 0;

    // Bytes this device saw on the bus, its address bytes included.
    std::uint64_t busBytes() const { return busBytes_.load(); }
    void countBytes(std::uint64_t bytes) { busBytes_ += bytes; }
    void resetCount() { busBytes_ = 0; }

private:
    std::atomic<std::uint64_t> busBytes_{0};
};

// Keys wired to a device's pins, in its backpack row's order.
class KeyPad {
public:
    virtual ~KeyPad() = default;
    // Call with the bus locked: a change may raise an interrupt.
    virtual void setKey(int key, bool pressed) = 0;
    virtual bool keyPressed(int key) const = 0;
};

} // namespace periphsim
