// SPDX-License-Identifier: MIT
// A display on its backpack: the model of the row's expander chip, wired as
// the row says, or a native module's controller and backlight chip, with what a test or the board simulator looks at. The one
// place that picks a chip's model, for boardsim and the tests alike.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "backpack_wiring.h"
#include "hd44780_model.h"
#include "i2c_device.h"
#include "native_lcd_model.h"

namespace periphsim {

struct DisplayModel {
    std::unique_ptr<I2cDevice> device;
    // On a native module: the chip beside the controller (its backlight's),
    // at an address of its own, and the controller's model.
    std::unique_ptr<I2cDevice> companion;
    NativeLcdModel *native = nullptr;
    Hd44780Model *lcd = nullptr;
    KeyPad *keys = nullptr; // on a row with keys
    // The backlight's LEDs lit: red, green, blue; a single LED lights all
    // three. Call with the bus locked.
    std::function<std::array<bool, 3>()> leds;
};

DisplayModel makeDisplayModel(const BackpackRow &row, ViolationLog &violations, std::string name,
                              std::uint16_t address);

} // namespace periphsim
