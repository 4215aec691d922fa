// SPDX-License-Identifier: MIT
// Where each kind of display answers on its bus, in the order probed.
#pragma once

#include <cstdint>

namespace periph {

// The display with keys: an MCP23017 with its address pins low.
inline constexpr std::uint16_t kKeysDisplayAddresses[] = {0x20};
// Plain displays: backpacks answer at 0x27 (PCF8574) or 0x3F (PCF8574A),
// all jumpers open.
inline constexpr std::uint16_t kPlainDisplayAddresses[] = {0x27, 0x3F};

} // namespace periph
