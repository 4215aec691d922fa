// SPDX-License-Identifier: MIT
#include "display_model.h"

#include <type_traits>

#include "mcp23008_model.h"
#include "mcp23017_model.h"
#include "pcf8574_model.h"

namespace periphsim {
namespace {

using periphtables::ExpanderChip;

// Every chip model shows its LEDs by index, in the row's order.
template <typename Model> DisplayModel wired(std::unique_ptr<Model> model, const BackpackRow &row) {
    DisplayModel display;
    // This pointer, like those taken below, aims into the heap object the model owns, so it
    // survives the move into device but dangles once device is destroyed.
    display.lcd = &model->lcd();
    const bool rgb = row.backlight.kind == periphtables::Backlight::Kind::Rgb;
    // The capture shadows the unique_ptr with a raw pointer, since std::function needs a copyable
    // callable. Only the flag is kept from the row.
    display.leds = [model = model.get(), rgb] {
        const bool first = model->led(0);
        return rgb ? std::array<bool, 3>{first, model->led(1), model->led(2)} : std::array<bool, 3>{first, first, first};
    };
    // Tested at compile time because the pointer conversion would not compile for a model that is
    // not a KeyPad; keys stays null there, and on a row with no keys.
    if constexpr (std::is_base_of_v<KeyPad, Model>) {
        if (row.keys.count > 0) {
            display.keys = model.get();
        }
    }
    // Must come last: the move leaves model null, and the steps above read through it.
    display.device = std::move(model);
    return display;
}

struct ModelRow {
    ExpanderChip chip;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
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

} // namespace

DisplayModel makeDisplayModel(const BackpackRow &row, ViolationLog &violations, std::string name,
                              std::uint16_t address) {
    for (const ModelRow &model : kModels) {
        if (model.chip == row.chip) {
            return model.make(row, violations, std::move(name), address);
        }
    }
    // A chip value outside the table gives null pointers and an empty leds, which throws
    // std::bad_function_call if called.
    return {};
}

} // namespace periphsim
