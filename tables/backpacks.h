// SPDX-License-Identifier: MIT
// The backpacks that put an HD44780 display on I2C: each one's expander
// chip, addresses, wiring, backlight, keys and default geometry. Data and
// its lookup only: the library drives a display from its row, the board
// simulator wires its models by it, and periph-probe names what it finds
// by it. Adding a backpack on a chip that has a driver is one row here and
// a test row. The rows are in the order messages list them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "expander_chips.h"
#include "table_names.h"

namespace periphtables {

// One pin of an expander: port 0 is a one-port chip's port, or port A of an
// MCP23017; port 1 is port B.
struct ExpanderPin {
    std::uint8_t port;
    std::uint8_t bit;
    friend constexpr bool operator==(const ExpanderPin &, const ExpanderPin &) = default;
};

struct DisplayWiring {
    ExpanderPin rs, rw, e;           // rw: left alone when RW is not wired
    std::array<ExpanderPin, 4> data; // D4..D7
    bool rwWired;                    // false: RW tied low, the display cannot be read
};

struct Backlight {
    enum class Kind { Single, Rgb, None };
    Kind kind;
    bool activeLow;
    std::array<ExpanderPin, 3> leds; // red, green, blue; a single LED in [0]
};

// Keys to ground, read as 0 when pressed, with the expander's pull-ups on.
struct KeyPins {
    int count; // 0: no keys
    std::array<ExpanderPin, 5> pins;
    std::array<std::string_view, 5> names;
};

// A controller that speaks I2C itself: a control byte (Co, RS) before its
// instructions and data, on a module with no expander.
enum class NativeController { None, Aip31068, St7032, Us2066 };
// The chip that drives such a module's backlight, at an address of its own.
enum class LedDriver { None, Pca9633, Sgm31323 };

struct NativeParts {
    NativeController controller = NativeController::None;
    LedDriver leds = LedDriver::None;
    std::uint16_t ledAddress = 0;
    // The controller's contrast, "contrast=N" from 0 to `contrastMax` (no
    // such option where 0), and the value taken when none is given.
    int contrastMax = 0;
    int contrastDefault = 0;
    // The most lines its set-up drives (the US2066's 4-line mode moves the
    // lines to other DDRAM addresses, which the geometries do not have).
    int maxLines = 4;
};

struct BackpackRow {
    std::string_view name; // as a description writes it
    std::string_view what; // for people
    ExpanderChip chip;
    // The addresses it may answer at, in the order they are probed: the
    // factory setting first.
    std::span<const std::uint16_t> addresses;
    DisplayWiring wiring;
    Backlight backlight;
    KeyPins keys;
    std::string_view geometry; // the module it usually carries
    // The row a chip found on the bus is taken as when no backpack is
    // named; a chip with no such row must be named (the MCP23017's two
    // wirings look alike on the bus). Another row on the chip, added later,
    // leaves this choice as it was.
    bool chipDefault = false;
    // A module whose controller speaks I2C itself (chip None, no wiring).
    NativeParts native = {};
    constexpr bool isNative() const { return native.controller != NativeController::None; }
};

inline constexpr ExpanderPin pin(std::uint8_t port, std::uint8_t bit) { return {port, bit}; }
inline constexpr std::uint8_t kPortA = 0, kPortB = 1;

// PCF8574 0x20..0x27 and PCF8574A 0x38..0x3F; all jumpers open is 0x27 or 0x3F.
inline constexpr std::uint16_t kPcf8574Addresses[] = {0x27, 0x3F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                                      0x26, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E};
// The factory settings, all jumpers open: where LCD1602Init looks.
inline constexpr std::span<const std::uint16_t> kPcf8574FactoryAddresses{kPcf8574Addresses, 2};
// This board's display with keys: A0..A2 to ground.
inline constexpr std::uint16_t kKeysDisplayAddresses[] = {0x20};
// MCP23017 and MCP23008 boards: A0..A2 low as sold.
inline constexpr std::uint16_t kMcpAddresses[] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27};

// The controllers that speak I2C themselves answer at one address: the
// AiP31068L and the ST7032i at 0x3E; the US2066 at 0x3C (SA0 low) or 0x3D.
inline constexpr std::uint16_t kCogAddresses[] = {0x3E};
inline constexpr std::uint16_t kOledAddresses[] = {0x3C, 0x3D};

// P0 RS, P1 RW, P2 E, P3 backlight, P4..P7 D4..D7 on one 8-bit port.
inline constexpr DisplayWiring kBackpackWiring(std::uint8_t port) {
    return {pin(port, 0), pin(port, 1), pin(port, 2), {pin(port, 4), pin(port, 5), pin(port, 6), pin(port, 7)}, true};
}

inline constexpr BackpackRow kBackpacks[] = {
    {"pcf8574", "PCF8574 backpack", ExpanderChip::Pcf8574, kPcf8574Addresses, kBackpackWiring(kPortA),
     {Backlight::Kind::Single, false, {pin(kPortA, 3), pin(kPortA, 3), pin(kPortA, 3)}},
     {0, {}, {}}, "16x2", true},
    // RW tied low: the display is driven on timing alone.
    {"mcp23008", "MCP23008 backpack", ExpanderChip::Mcp23008, kMcpAddresses,
     {pin(kPortA, 1), pin(kPortA, 0), pin(kPortA, 2), {pin(kPortA, 3), pin(kPortA, 4), pin(kPortA, 5), pin(kPortA, 6)},
      false},
     {Backlight::Kind::Single, false, {pin(kPortA, 7), pin(kPortA, 7), pin(kPortA, 7)}},
     {0, {}, {}}, "16x2", true},
    // The RGB/keypad plate: data bits in reverse order on port B, three LEDs
    // to the supply (on when low).
    {"plate", "RGB/keypad plate (MCP23017)", ExpanderChip::Mcp23017, kMcpAddresses,
     {pin(kPortB, 7), pin(kPortB, 6), pin(kPortB, 5), {pin(kPortB, 4), pin(kPortB, 3), pin(kPortB, 2), pin(kPortB, 1)},
      true},
     {Backlight::Kind::Rgb, true, {pin(kPortA, 6), pin(kPortA, 7), pin(kPortB, 0)}},
     {5,
      {pin(kPortA, 0), pin(kPortA, 1), pin(kPortA, 2), pin(kPortA, 3), pin(kPortA, 4)},
      {"select", "right", "down", "up", "left"}},
     "16x2"},
    {"keys", "display with five keys (MCP23017)", ExpanderChip::Mcp23017, kKeysDisplayAddresses,
     kBackpackWiring(kPortB), {Backlight::Kind::Single, false, {pin(kPortB, 3), pin(kPortB, 3), pin(kPortB, 3)}},
     {5,
      {pin(kPortA, 0), pin(kPortA, 1), pin(kPortA, 2), pin(kPortA, 3), pin(kPortA, 4)},
      {"F1", "F2", "F3", "F4", "F5"}},
     "16x2"},
    // The RGB modules: an AiP31068L at 0x3E, which nothing may read (a read
    // can hold the bus), and its backlight's chip, which tells the module
    // apart (PWM0 blue, PWM1 green, PWM2 red on the PCA9633s).
    {"grove-rgb-v4", "Grove LCD RGB Backlight v4 (AiP31068L, PCA9633 at 0x62)", ExpanderChip::None, kCogAddresses,
     {}, {Backlight::Kind::Rgb, false, {}}, {0, {}, {}}, "16x2", false,
     {NativeController::Aip31068, LedDriver::Pca9633, 0x62}},
    {"grove-rgb-v5", "Grove LCD RGB Backlight v5 (AiP31068L, SGM31323 at 0x30)", ExpanderChip::None, kCogAddresses,
     {}, {Backlight::Kind::Rgb, false, {}}, {0, {}, {}}, "16x2", false,
     {NativeController::Aip31068, LedDriver::Sgm31323, 0x30}},
    {"rgb1602", "Waveshare or DFRobot LCD1602 RGB module (AiP31068L, PCA9633 at 0x60)", ExpanderChip::None,
     kCogAddresses, {}, {Backlight::Kind::Rgb, false, {}}, {0, {}, {}}, "16x2", false,
     {NativeController::Aip31068, LedDriver::Pca9633, 0x60}},
    // A COG module at 3.3 V, its booster on; contrast 0..63, about 35 at
    // 3.3 V (lower it where the glass turns dark).
    {"st7032i", "ST7032i COG module", ExpanderChip::None, kCogAddresses, {}, {Backlight::Kind::None, false, {}},
     {0, {}, {}}, "16x2", false, {NativeController::St7032, LedDriver::None, 0, 63, 35}},
    // A character OLED; its contrast is its brightness, 0..255.
    {"us2066", "US2066/SSD1311 character OLED", ExpanderChip::None, kOledAddresses, {},
     {Backlight::Kind::None, false, {}}, {0, {}, {}}, "16x2", false,
     {NativeController::Us2066, LedDriver::None, 0, 255, 127, 2}},
};

// The row a chip found on the bus is taken as (of `rows`, the table by
// default); null for a chip that must be named.
constexpr const BackpackRow *defaultRowOf(ExpanderChip chip, std::span<const BackpackRow> rows = kBackpacks) {
    for (const BackpackRow &row : rows) {
        if (row.chip == chip && row.chipDefault) {
            return &row;
        }
    }
    return nullptr;
}

// No chip has two default rows.
static_assert([] {
    for (const BackpackRow &row : kBackpacks) {
        int defaults = 0;
        for (const BackpackRow &other : kBackpacks) {
            defaults += other.chip == row.chip && other.chipDefault ? 1 : 0;
        }
        if (defaults > 1) {
            return false;
        }
    }
    return true;
}());

// The row of that name, or null.
constexpr const BackpackRow *findBackpack(std::string_view name) {
    for (const BackpackRow &row : kBackpacks) {
        if (sameName(row.name, name)) {
            return &row;
        }
    }
    return nullptr;
}

// The row of a name the caller knows is in the table.
consteval const BackpackRow &backpackNamed(std::string_view name) {
    for (const BackpackRow &row : kBackpacks) {
        if (sameName(row.name, name)) {
            return row;
        }
    }
    throw "no such backpack";
}

} // namespace periphtables
