// SPDX-License-Identifier: MIT
#include "board_display.h"

#include "descriptions.h"

namespace boardsim {

// Builds the simulated board's displays, either from a --display text or as the default pair. The
// text passes through the shared parser first, then the gaps are filled from the backpack's table
// row, and the address is checked last, once both chip and address are settled. Each refusal goes
// through fail(), which puts the text as given in front of the reason.
std::optional<BoardDisplay> parseBoardDisplay(std::string_view text, std::string &error) {
    const std::string what = "--display " + std::string(text) + ": ";
    const auto fail = [&](const std::string &why) -> std::optional<BoardDisplay> {
        error = what + why;
        return std::nullopt;
    };
    BoardDisplay display{};
    // "lcd=3:0x27" gives the name lcd and leaves "3:0x27" for the parser; "=3" is refused for its
    // empty name.
    if (const std::size_t equals = text.find('='); equals != std::string_view::npos) {
        display.name = std::string(text.substr(0, equals));
        if (display.name.empty() || display.name.find(':') != std::string::npos) {
            return fail("give NAME=DESCRIPTION, the name before the '=' (no colon in it)");
        }
        text.remove_prefix(equals + 1);
    }
    // The library's own grammar: what LCDOpen refuses is refused here too.
    std::string why;
    const std::optional<periphtables::DisplayDescription> description = periphtables::parseDescription(text, why);
    if (!description) {
        return fail(why);
    }
    display.bus = description->bus;
    // Must be settled before address, geometry and name, which all fall back on this row.
    display.backpack = description->backpack != nullptr ? description->backpack : &periphtables::kBackpacks[0];
    // Where the library looks first, when no address is given; a chip is
    // never at one it cannot be set to.
    display.address = description->address.value_or(display.backpack->addresses.front());
    if (const std::string refusal =
            periphtables::addressRefusal(*display.backpack, display.address, description->meantAddress);
        !refusal.empty()) {
        return fail(refusal);
    }
    display.geometry = description->geometry != nullptr ? description->geometry
                                                        : periphtables::findGeometry(display.backpack->geometry);
    if (display.name.empty()) {
        display.name = std::string(display.backpack->name);
    }
    return display;
}

// The two addresses differ, so both displays fit on one bus when keysBus equals plainBus.
std::vector<BoardDisplay> defaultDisplays(int keysBus, int plainBus) {
    return {
        {keysBus, 0x20, &periphtables::backpackNamed("keys"), &periphtables::k16x2, "keys"},
        {plainBus, 0x27, &periphtables::backpackNamed("pcf8574"), &periphtables::k16x2, "plain"},
    };
}

} // namespace boardsim
