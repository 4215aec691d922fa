// SPDX-License-Identifier: MIT
// The port values that clock instructions into the controller, checked
// against the datasheet's 4-bit write sequence and the backpack wiring.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "backpack/backpack_pins.h"
#include "port/hd44780.h"

using periph::DisplayPortBits;
using periph::PortState;
using periph::PortStream;

namespace {

std::vector<unsigned> encode(PortState &state, void (*fill)(PortStream &), std::string_view backpack = "pcf8574") {
    const DisplayPortBits wiring = periph::portBits(*periphtables::findBackpack(backpack));
    PortStream stream(wiring, state);
    fill(stream);
    return {stream.bytes().begin(), stream.bytes().end()};
}

TEST(PortStream, NibblesHighFirstWithDataSetTogetherWithERising) {
    struct Case {
        const char *name;
        bool rsBefore;
        void (*fill)(PortStream &);
        std::vector<unsigned> bytes;
    };
    // Backlight 0x08 in every byte, E = 0x04, RS = 0x01, D4..D7 = bits 4..7.
    const Case cases[] = {
        {"function set 0x28", false, [](PortStream &s) { s.command(0x28); }, {0x2C, 0x28, 0x8C, 0x88}},
        {"clear 0x01", false, [](PortStream &s) { s.command(0x01); }, {0x0C, 0x08, 0x1C, 0x18}},
        {"'A' after a command: RS settles first", false, [](PortStream &s) { s.data('A'); },
         {0x09, 0x4D, 0x49, 0x1D, 0x19}},
        {"'A' after data: no settle byte", true, [](PortStream &s) { s.data('A'); }, {0x4D, 0x49, 0x1D, 0x19}},
        {"line 1 address 0xC0 after data", true, [](PortStream &s) { s.command(0xC0); },
         {0x08, 0xCC, 0xC8, 0x0C, 0x08}},
        {"init nibble 0x3", false, [](PortStream &s) { s.nibble(0x3, false); }, {0x3C, 0x38}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PortState state{c.rsBefore, 0x08};
        EXPECT_EQ(encode(state, c.fill), c.bytes);
    }
}

TEST(PortStream, BacklightOffIsCarriedInEveryByte) {
    PortState state{false, 0};
    EXPECT_EQ(encode(state, [](PortStream &s) { s.command(0x0C); }), (std::vector<unsigned>{0x04, 0x00, 0xC4, 0xC0}));
}

// The plate's port B: RS B7, RW B6, E B5, D4..D7 on B4..B1 (reversed), the
// blue LED on B0, lit when low.
TEST(PortStream, PlateWiringReversesTheDataLinesAndKeepsBlue) {
    const auto &plate = periphtables::backpackNamed("plate");
    EXPECT_EQ(periph::ledLevels(plate, periphtables::kPortB, 0b100), 0x00) << "blue on: B0 low";
    EXPECT_EQ(periph::ledLevels(plate, periphtables::kPortB, 0b011), 0x01);
    EXPECT_EQ(periph::ledLevels(plate, periphtables::kPortA, 0b001), 0x80) << "red on: A6 low, green off: A7 high";
    PortState state{false, 0x01};
    // 0x28: high nibble 0x2 is D5 (B3), low nibble 0x8 is D7 (B1).
    EXPECT_EQ(encode(state, [](PortStream &s) { s.command(0x28); }, "plate"),
              (std::vector<unsigned>{0x29, 0x09, 0x23, 0x03}));
    PortState dataState{false, 0x00};
    // 'A' 0x41: RS settles (B7), then 0x4 on D6 (B2), 0x1 on D4 (B4).
    EXPECT_EQ(encode(dataState, [](PortStream &s) { s.data('A'); }, "plate"),
              (std::vector<unsigned>{0x80, 0xA4, 0x84, 0xB0, 0x90}));
}

} // namespace
