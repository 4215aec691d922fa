// SPDX-License-Identifier: MIT
// What a display description names: "BUS[:ADDRESS[:BACKPACK[:COLUMNSxLINES[:OPTION...]]]]",
// for instance "1", "1:0x27", "1:0x3f:pcf8574:20x4", "1:auto:mcp23008:16x2:raw",
// "1:0x27:pcf8574:16x2:scrub=5000:keep".
// An absent or empty part, and the address "auto", is left to the open to
// find; the parse checks every part against the backpack and geometry
// tables, and says what is accepted when a part is not. Names are taken in
// any case, addresses in hex ("0x27") or decimal ("39").
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "backpacks.h"
#include "display_geometries.h"
#include "display/scrub_schedule.h"

namespace periph {

struct DisplayDescription {
    enum class Text { A00, Raw };

    int bus = -1;                                      // the interface number, as LCD1602Init's
    std::optional<std::uint16_t> address;              // none: look for it
    const periphtables::BackpackRow *backpack = nullptr;       // null: any kind
    const periphtables::DisplayGeometry *geometry = nullptr;   // null: the backpack's own
    Text text = Text::A00;                             // "a00": UTF-8 translated; "raw": bytes as given
    std::chrono::milliseconds scrubPeriod = ScrubSchedule::kDefaultPeriod; // "scrub=MS"
    bool keep = false;                                 // "keep": the library's thread keeps it in step
    bool keepGlass = false;                            // "noclear": the open leaves the glass as it is
    // An address written in decimal that no backpack answers at, whose
    // digits read as hex are a backpack's address ("39" meant, "27"
    // written): that one, for "did you mean 0x27?".
    std::optional<std::uint16_t> meantAddress;
};

// Parses `text`; on a malformed or unsupported part, nullopt with a message
// naming the part and what is accepted written into `error`.
std::optional<DisplayDescription> parseDisplayDescription(std::string_view text, std::span<char> error);

// The backpacks' names, for messages: "pcf8574, mcp23008, plate, keys".
std::string backpackNames();

// The full description, "1:0x27:pcf8574:20x4:a00" (every part known, and
// the scrub's period and keep where they are not the defaults), written
// into `out` as a string; its length, as snprintf counts it.
int formatDisplayDescription(const DisplayDescription &description, std::span<char> out);

} // namespace periph
