// SPDX-License-Identifier: MIT
// A display description, as the tables' grammar reads it
// (descriptions.h there), with the library's own message around
// what is wrong, and the full description of an open display.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "descriptions.h"

namespace periph {

using periphtables::DisplayDescription;
using periphtables::backpackNames;

// Parses `text`; on a malformed or unsupported part, nullopt with a message
// naming the part and what is accepted written into `error`.
std::optional<DisplayDescription> parseDisplayDescription(std::string_view text, std::span<char> error);

// The full description, "1:0x27:pcf8574:20x4:a00" (every part known, and
// the scrub's period and keep where they are not the defaults), written
// into `out` as a string; its length, as snprintf counts it.
int formatDisplayDescription(const DisplayDescription &description, std::span<char> out);

} // namespace periph
