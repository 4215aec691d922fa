// SPDX-License-Identifier: MIT
#include "controller/controller_setup.h"

namespace periph {
namespace {

using periphtables::NativeController;
using namespace std::chrono_literals;

// The ST7032i's extended table (function set IS = 1): 1/5 bias at the
// 183 Hz frame rate; the booster on (a 3.3 V supply), icons off and the
// contrast's two high bits; the follower on at gain 2.0; the contrast's low
// four bits. The booster's voltage takes 200 ms to settle after power.
void st7032(ControllerSetup &setup, std::uint8_t functionSet, int contrast) {
    setup.command(static_cast<std::uint8_t>(functionSet | 0x01));
    setup.command(0x14);
    setup.command(static_cast<std::uint8_t>(0x70 | (contrast & 0x0F)));
    setup.command(static_cast<std::uint8_t>(0x54 | ((contrast >> 4) & 0x03)));
    setup.command(0x6C);
    setup.settleFor(200ms);
    setup.command(functionSet); // back to the normal table
}

// The US2066's extended (RE = 1) and OLED (SD = 1) tables: the internal
// regulator off (3.3 V), the oscillator, a 2-line function set, the
// common and segment directions, ROM A, the segment pins, contrast (its
// brightness), phase length and VCOMH; then RE = 0 again.
void us2066(ControllerSetup &setup, std::uint8_t functionSet, int contrast) {
    const auto re = static_cast<std::uint8_t>(functionSet | 0x02);
    setup.command(re);
    setup.command(0x78); // SD = 0, wherever a stray instruction left it
    setup.command(0x71); // function selection A
    setup.data(0x00);
    setup.command(0x79); // SD = 1
    setup.command(0xD5);
    setup.command(0x70);
    setup.command(0x78); // SD = 0
    setup.command(0x08); // extended function set: 5-dot font, NW = 0
    setup.command(0x06); // COM0..COM31, SEG99..SEG0
    setup.command(0x72); // function selection B
    setup.data(0x00);
    setup.command(0x79);
    setup.command(0xDA);
    setup.command(0x10);
    setup.command(0xDC);
    setup.command(0x00);
    setup.command(0x81);
    setup.command(static_cast<std::uint8_t>(contrast));
    setup.command(0xD9);
    setup.command(0xF1);
    setup.command(0xDB);
    setup.command(0x40);
    setup.command(0x78);
    setup.command(functionSet); // RE = 0
}

} // namespace

ControllerSetup setupFor(const BackpackRow &row, bool twoLines, std::optional<int> contrast) {
    ControllerSetup setup;
    const int value = contrast.value_or(row.native.contrastDefault);
    switch (row.native.controller) {
    case NativeController::None:
        break;
    case NativeController::Aip31068:
        // Every peer waits 50 ms; its datasheet asks for 40.
        setup.powerOnWait = 50ms;
        setup.byteFunctionSet = twoLines ? 0x38 : 0x30;
        break;
    case NativeController::St7032:
        setup.powerOnWait = 40ms;
        setup.byteFunctionSet = twoLines ? 0x38 : 0x30;
        st7032(setup, setup.byteFunctionSet, value);
        break;
    case NativeController::Us2066:
        // Its internal power-on reset takes up to 100 ms.
        setup.powerOnWait = 100ms;
        setup.byteFunctionSet = twoLines ? 0x28 : 0x20;
        us2066(setup, setup.byteFunctionSet, value);
        break;
    }
    return setup;
}

} // namespace periph
