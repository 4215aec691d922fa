// SPDX-License-Identifier: MIT
#include "display_model.h"

#include <type_traits>

#include "led_driver_models.h"
#include "mcp23008_model.h"
#include "mcp23017_model.h"
#include "pcf8574_model.h"

namespace periphsim {
namespace {

using periphtables::ExpanderChip;

// Every chip model shows its LEDs by index, in the row's order.
template <typename Model> DisplayModel wired(std::unique_ptr<Model> model, const BackpackRow &row) {
    DisplayModel display;
    // Raw pointers into the model stay good after the move below, since moving a unique_ptr leaves
    // the object where it is; they last only as long as display.device owns it.
    display.lcd = &model->lcd();
    const bool rgb = row.backlight.kind == periphtables::Backlight::Kind::Rgb;
    // The capture is a plain pointer that shadows the unique_ptr, so the function reads the LEDs
    // afresh at each call and must not be called once the device is gone. Without Rgb only index 0
    // is asked for: lit, it gives {true, true, true}.
    display.leds = [model = model.get(), rgb] {
        const bool first = model->led(0);
        return rgb ? std::array<bool, 3>{first, model->led(1), model->led(2)} : std::array<bool, 3>{first, first, first};
    };
    // Has to be if constexpr: for a model not derived from KeyPad the assignment would not
    // compile. There, and on a row with no keys, display.keys stays null.
    if constexpr (std::is_base_of_v<KeyPad, Model>) {
        if (row.keys.count > 0) {
            display.keys = model.get();
        }
    }
    // Comes last, because model is null after the move and model.get() would give nothing.
    display.device = std::move(model);
    return display;
}

// A plain function pointer is enough, as the lambdas in the table capture nothing.
struct ModelRow {
    ExpanderChip chip;
    DisplayModel (*make)(const BackpackRow &, ViolationLog &, std::string, std::uint16_t);
};

constexpr ModelRow kModels[] = {
    {ExpanderChip::Pcf8574,
     [](const BackpackRow &row, ViolationLog &violations, std::string name, std::uint16_t address) {
         return wired(std::make_unique<Pcf8574Model>(violations, std::move(name), address, false, row), row);
     }},
    {ExpanderChip::Mcp23008,
     [](const BackpackRow &row, ViolationLog &violations, std::string name, std::uint16_t address) {
         return wired(std::make_unique<Mcp23008Model>(violations, std::move(name), address, row), row);
     }},
    {ExpanderChip::Mcp23017,
     [](const BackpackRow &row, ViolationLog &violations, std::string name, std::uint16_t address) {
         return wired(std::make_unique<Mcp23017Model>(violations, std::move(name), address, row), row);
     }},
};

static_assert(periphtables::coversEveryChip(kModels), "each chip of the chip table has a model here");

// A native module: its controller, and its backlight's chip at the row's
// address (PWM0 blue, PWM1 green, PWM2 red on a PCA9633; outputs 1..3 red,
// green, blue on an SGM31323), both on the module's power.
DisplayModel nativeModule(const BackpackRow &row, ViolationLog &violations, std::string name, std::uint16_t address) {
    using periphtables::LedDriver;
    DisplayModel display;
    // The name is copied, not moved, because the backlight's model builds its own name from it
    // below.
    auto lcd = std::make_unique<NativeLcdModel>(violations, name, address, row.native.controller);
    display.lcd = &lcd->lcd();
    display.native = lcd.get();
    switch (row.native.leds) {
    case LedDriver::None:
        // A callable that reports dark, since calling an empty std::function throws.
        display.leds = [] { return std::array<bool, 3>{false, false, false}; };
        break;
    case LedDriver::Pca9633: {
        auto leds = std::make_unique<Pca9633Model>(violations, name + " backlight", row.native.ledAddress);
        display.leds = [chip = leds.get()] { return std::array<bool, 3>{chip->lit(2), chip->lit(1), chip->lit(0)}; };
        display.companion = std::move(leds);
        break;
    }
    case LedDriver::Sgm31323: {
        auto leds = std::make_unique<Sgm31323Model>(violations, name + " backlight", row.native.ledAddress);
        display.leds = [chip = leds.get()] { return std::array<bool, 3>{chip->lit(0), chip->lit(1), chip->lit(2)}; };
        display.companion = std::move(leds);
        break;
    }
    }
    // Must follow the switch, which sets the companion, and precede the move of lcd. With
    // LedDriver::None the pointer passed is null.
    lcd->alsoPowers(display.companion.get());
    display.device = std::move(lcd);
    return display;
}

} // namespace

DisplayModel makeDisplayModel(const BackpackRow &row, ViolationLog &violations, std::string name,
                              std::uint16_t address) {
    // Native rows leave here, so row.chip is compared only for rows wired through an expander.
    if (row.isNative()) {
        return nativeModule(row, violations, std::move(name), address);
    }
    for (const ModelRow &model : kModels) {
        if (model.chip == row.chip) {
            return model.make(row, violations, std::move(name), address);
        }
    }
    // Reached only when no table row matches: device and lcd are null and leds is empty.
    return {};
}

} // namespace periphsim
