// SPDX-License-Identifier: MIT
// A module whose controller speaks I2C itself, with the chip that drives
// its backlight where it has one. The controller is found by a write of no
// bytes (nothing may read it); the backlight's chip tells a power cycle
// where it can be read (a PCA9633 powers up asleep) and is set up again
// by the scrub where it cannot. Results are 0 or an errno.
#pragma once

#include <cstdint>
#include <span>

#include "backpack/backpack.h"
#include "bus/i2c_bus.h"
#include "leds/pca9633.h"
#include "leds/sgm31323.h"

namespace periph {

class NativeModule final : public Backpack {
public:
    // The controller is looked for at `addresses` in turn, the first that
    // answers (the span outlives the driver).
    NativeModule(I2cBus &bus, const BackpackRow &row, std::span<const std::uint16_t> addresses);

    int findPowerOnState(bool &poweredUp) override;
    int configure(std::uint8_t idle) override;
    int lostConfiguration(bool &lost) override;
    int scrub(std::uint8_t idle, bool &lost) override;
    int showSideLeds(unsigned colour, bool send) override;
    bool tellsPowerUp() const override { return row().native.leds == periphtables::LedDriver::Pca9633; }
    std::uint16_t address() const override { return address_; }
    // Where the controller answered, for its link (0 until found).
    const std::uint16_t &controllerAddress() const { return address_; }

private:
    // The LED chip's outputs lit for `colour` (bits 1 red, 2 green, 4 blue).
    unsigned outputsFor(unsigned colour) const;
    int showColour();

    I2cBus &bus_;
    std::span<const std::uint16_t> candidates_;
    std::uint16_t address_ = 0;
    Pca9633 pca9633_;
    Sgm31323 sgm31323_;
    unsigned colour_ = 7;
};

// The module with a backlight chip whose controller is at `address`, told
// by writes of no bytes alone (a read may hold such a controller's bus): its
// backlight chip answers at its own address, and the controller here; null
// where none does.
const BackpackRow *nativeModuleAt(I2cBus &bus, std::uint16_t address);

} // namespace periph
