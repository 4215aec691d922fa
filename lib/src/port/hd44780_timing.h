// SPDX-License-Identifier: MIT
// HD44780 timings, each with its datasheet figure. Nothing else in the
// library waits for the controller.
//
// Instructions other than clear and home take 37 us (data writes 41 us) at
// the nominal 270 kHz oscillator. We never wait for those explicitly: every
// nibble costs two port writes on the bus, and at the expanders' bus speeds
// (100 kHz for the PCF8574, up to 400 kHz here for the MCP23017) two bytes
// take at least 45 us. A faster bus would need explicit waits.
#pragma once

#include <chrono>

namespace periph::hd44780 {

using std::chrono::microseconds;

// Power-on: more than 15 ms after VCC rises to 4.5 V before the first
// instruction. Only waited when the expander reads back its power-on state.
inline constexpr microseconds kPowerOnWait{15'000};

// Initialisation by instruction: wait more than 4.1 ms after the first
// function-set nibble, more than 100 us after the second.
inline constexpr microseconds kAfterFirstFunctionSet{4'100};
inline constexpr microseconds kAfterSecondFunctionSet{100};

// Clear display and return home: 1.52 ms at 270 kHz, up to 1.64 ms at
// 250 kHz in other datasheets; 2 ms covers a slow oscillator.
inline constexpr microseconds kClearHomeTime{2'000};

} // namespace periph::hd44780
