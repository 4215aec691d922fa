// SPDX-License-Identifier: MIT
// The port values that clock instructions into the controller, checked
// against the datasheet's 4-bit write sequence and the backpack wiring.
#include <gtest/gtest.h>

#include <vector>

#include "hd44780.h"

using periph::kBackpackWiring;
using periph::PortState;
using periph::PortStream;

namespace {

std::vector<unsigned> encode(PortState &state, void (*fill)(PortStream &)) {
    PortStream stream(kBackpackWiring, state);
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
        PortState state{c.rsBefore, true};
        EXPECT_EQ(encode(state, c.fill), c.bytes);
    }
}

TEST(PortStream, BacklightOffIsCarriedInEveryByte) {
    PortState state{false, false};
    EXPECT_EQ(encode(state, [](PortStream &s) { s.command(0x0C); }), (std::vector<unsigned>{0x04, 0x00, 0xC4, 0xC0}));
}

} // namespace
