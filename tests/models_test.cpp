// SPDX-License-Identifier: MIT
// The device models on their own, against their datasheets: they are the
// oracle of every display test, so each check they make must fire on a
// minimal illegal sequence and stay silent on its legal twin.
#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mcp23008_model.h"
#include "mcp23017_model.h"
#include "pcf8574_model.h"

using periphsim::ByteTimes;
using periphsim::Mcp23017Model;
using periphsim::Micros;
using periphsim::Pcf8574Model;
using periphsim::ViolationLog;

namespace {

// The backpack's port: P0 RS, P1 RW, P2 E, P3 backlight, P4..P7 D4..D7.
constexpr std::uint8_t kRs = 0x01, kRw = 0x02, kE = 0x04, kLight = 0x08;

struct Step {
    Micros at;
    std::uint8_t port;
};
using Steps = std::vector<Step>;

// One nibble written: RS set up first, the data with E rising, both held
// through E falling.
Steps nibble(Micros at, std::uint8_t value, bool rs = false) {
    const auto port = static_cast<std::uint8_t>(value << 4 | kLight | (rs ? kRs : 0));
    return {{at, static_cast<std::uint8_t>(kLight | (rs ? kRs : 0))}, {at, static_cast<std::uint8_t>(port | kE)}, {at, port}};
}
// A byte in 4-bit mode, its nibbles `gap` apart.
Steps byte4(Micros at, std::uint8_t value, bool rs = false, Micros gap = 0) {
    Steps steps = nibble(at, value >> 4, rs);
    const Steps low = nibble(at + gap, value & 0x0F, rs);
    steps.insert(steps.end(), low.begin(), low.end());
    return steps;
}
Steps join(std::initializer_list<Steps> parts) {
    Steps all;
    for (const Steps &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}
// The datasheet's initialisation by instruction to 4-bit, two lines,
// display on, from the reset state; done at 5 ms. Its first byte drops E,
// ending the read cycle that the power-on port (all pins high) holds.
// `functionSet` chooses the lines: 0x28 two (N = 1), 0x20 one.
Steps initTo4Bit(Micros at = 0, std::uint8_t functionSet = 0x28) {
    return join({{{at, kLight}}, nibble(at, 0x3), nibble(at + 4'200, 0x3), nibble(at + 4'400, 0x3), nibble(at + 4'500, 0x2),
                 byte4(at + 4'600, functionSet), byte4(at + 4'700, 0x0C), byte4(at + 4'800, 0x06)});
}
constexpr Micros kInitDone = 5'000;

void drive(Pcf8574Model &chip, const Steps &steps) {
    for (const Step &step : steps) {
        chip.write({&step.port, 1}, ByteTimes{step.at, 0});
    }
}

std::uint8_t readPort(Pcf8574Model &chip) {
    std::uint8_t value = 0;
    chip.read({&value, 1}, ByteTimes{0, 0});
    return value;
}

struct SequenceCase {
    const char *name;
    bool powerCycleAtZero; // else powered long ago
    Steps steps;
    std::string flagged; // "" for a legal sequence
    bool margin = false; // flagged as a datasheet margin, not a fault

    friend void PrintTo(const SequenceCase &c, std::ostream *out) { *out << c.name; }
};

class Hd44780Sequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(Hd44780Sequence, IsFlaggedExactlyWhenIllegal) {
    const SequenceCase &c = GetParam();
    ViolationLog violations;
    Pcf8574Model chip(violations, "lcd", 0x27);
    if (c.powerCycleAtZero) {
        chip.powerCycle(0);
    }
    drive(chip, c.steps);
    const auto found = violations.all();
    if (c.flagged.empty()) {
        for (const auto &violation : found) {
            ADD_FAILURE() << "flagged at " << violation.at << " us: " << violation.what;
        }
    } else {
        ASSERT_FALSE(found.empty()) << "not flagged";
        EXPECT_NE(found.front().what.find(c.flagged), std::string::npos) << found.front().what;
        EXPECT_EQ(found.front().margin, c.margin) << found.front().what;
    }
}

const std::uint8_t kIdle = kLight;

INSTANTIATE_TEST_SUITE_P(
    Pairs, Hd44780Sequence,
    testing::Values(
        // RS must be set up before E rises.
        // (a margin: the common parts take RS as it is at E rising)
        SequenceCase{"rs_with_e_rising", false, join({initTo4Bit(), {{6'000, kIdle}, {6'000, kIdle | kRs | kE | 0x40}}}),
                     "RS/RW changed together with E rising", true},
        SequenceCase{"rs_before_e_rising", false,
                     join({initTo4Bit(), {{6'000, kIdle | kRs}, {6'000, kIdle | kRs | kE | 0x40}, {6'000, kIdle | kRs | 0x40}}}),
                     ""},
        // RS held through E falling; data may change while E is high.
        SequenceCase{"rs_with_e_falling", false, join({initTo4Bit(), {{6'000, kIdle | kE | 0x40}, {6'000, kIdle | kRs}}}),
                     "RS/RW changed together with E falling"},
        SequenceCase{"data_with_e_falling", false, join({initTo4Bit(), {{6'000, kIdle | kE | 0x40}, {6'000, kIdle | 0x50}}}),
                     "data changed together with E falling"},
        SequenceCase{"data_changing_while_e_high", false,
                     join({initTo4Bit(), {{6'000, kIdle | kE | 0x70}, {6'000, kIdle | kE | 0x40}, {6'000, kIdle | 0x40}}}),
                     ""},
        SequenceCase{"rs_changing_while_e_high", false,
                     join({initTo4Bit(), {{6'000, kIdle | kE | 0x40}, {6'000, kIdle | kE | kRs | 0x40}}}),
                     "RS/RW changed while E was high"},
        // The first function set wants 4.1 ms, the second 100 us: past an
        // instruction's 37 us, a margin the common parts do not need.
        SequenceCase{"early_after_first_function_set", false, join({{{0, kIdle}}, nibble(0, 0x3), nibble(1'000, 0x3)}),
                     "before the previous instruction finished", true},
        SequenceCase{"early_after_second_function_set", false,
                     join({{{0, kIdle}}, nibble(0, 0x3), nibble(4'200, 0x3), nibble(4'250, 0x3)}),
                     "before the previous instruction finished", true},
        SequenceCase{"function_set_within_37us", false, join({{{0, kIdle}}, nibble(0, 0x3), nibble(20, 0x3)}),
                     "before the previous instruction finished"},
        SequenceCase{"init_on_time", false, initTo4Bit(), ""},
        // Any other instruction takes 37 us.
        SequenceCase{"instruction_within_37us", false, join({initTo4Bit(), byte4(6'000, 0x0C), byte4(6'020, 0x06)}),
                     "before the previous instruction finished"},
        SequenceCase{"instruction_after_37us", false, join({initTo4Bit(), byte4(6'000, 0x0C), byte4(6'040, 0x06)}), ""},
        // Clear and home take 1.52 ms.
        SequenceCase{"clear_within_1520us", false, join({initTo4Bit(), byte4(6'000, 0x01), byte4(7'000, 0x80)}),
                     "before the previous instruction finished"},
        SequenceCase{"home_within_1520us", false, join({initTo4Bit(), byte4(6'000, 0x02), byte4(7'400, 0x80)}),
                     "before the previous instruction finished"},
        SequenceCase{"clear_after_1520us", false, join({initTo4Bit(), byte4(6'000, 0x01), byte4(7'530, 0x80)}), ""},
        // After power-on, 15 ms before the first instruction.
        SequenceCase{"write_before_power_on_wait", true, join({{{5'000, kIdle}}, nibble(5'000, 0x3)}),
                     "before the previous instruction finished"},
        SequenceCase{"write_after_power_on_wait", true, initTo4Bit(15'100), ""},
        // The power-on port (0xFF: E and RW high) is a read in progress; the
        // first byte dropping E with other lines ends it and latches nothing.
        SequenceCase{"first_byte_ends_the_power_on_read", false, join({{{0, 0x00}}, initTo4Bit(100)}), ""}),
    [](const testing::TestParamInfo<SequenceCase> &info) { return std::string(info.param.name); });

TEST(Hd44780Model, PowerOnStateIsTheResetStateLongPowered) {
    ViolationLog violations;
    Pcf8574Model chip(violations, "lcd", 0x27);
    EXPECT_EQ(readPort(chip), 0xFF) << "every pin high";
    EXPECT_FALSE(chip.lcd().fourBitMode());
    EXPECT_FALSE(chip.lcd().displayOn());
    EXPECT_FALSE(chip.lcd().busy(0)) << "the power-on wait is long past";
}

// A read cycle: RW set before E rises, the pins that the display drives
// left high, read while E is high.
std::uint8_t readNibble(Pcf8574Model &chip, Micros at, bool rs) {
    const auto setUp = static_cast<std::uint8_t>(0xF0 | kLight | kRw | (rs ? kRs : 0));
    drive(chip, {{at, setUp}, {at, static_cast<std::uint8_t>(setUp | kE)}});
    const std::uint8_t value = readPort(chip);
    drive(chip, {{at, setUp}});
    return static_cast<std::uint8_t>(value >> 4);
}

TEST(Hd44780Model, ReadCyclesGiveBusyFlagAddressAndData) {
    ViolationLog violations;
    Pcf8574Model chip(violations, "lcd", 0x27);
    drive(chip, join({initTo4Bit(), byte4(6'000, 0x80 | 0x45), byte4(6'100, 'A', true), byte4(6'200, 'B', true)}));
    // Busy flag and address counter, high nibble first: 0x47, not busy.
    EXPECT_EQ(readNibble(chip, 6'300, false), 0x4);
    EXPECT_EQ(readNibble(chip, 6'300, false), 0x7);
    // A clear makes it busy for 1.52 ms.
    drive(chip, byte4(6'400, 0x01));
    EXPECT_EQ(readNibble(chip, 6'500, false), 0x8) << "BF = 1, AC = 0";
    EXPECT_EQ(readNibble(chip, 6'500, false), 0x0);
    EXPECT_EQ(readNibble(chip, 8'000, false), 0x0) << "BF = 0 once the clear is done";
    EXPECT_EQ(readNibble(chip, 8'000, false), 0x0);
    // Data reads return DDRAM and move the counter.
    drive(chip, join({byte4(8'100, 'X', true), byte4(8'200, 'Y', true), byte4(8'300, 0x80)}));
    EXPECT_EQ(readNibble(chip, 8'400, true) << 4 | readNibble(chip, 8'400, true), 'X');
    EXPECT_EQ(readNibble(chip, 8'500, true) << 4 | readNibble(chip, 8'500, true), 'Y');
    EXPECT_EQ(chip.lcd().addressCounter(), 2);
    EXPECT_EQ(chip.lcd().visibleLine(0).substr(0, 2), "XY") << "a read executes nothing";
    for (const auto &violation : violations.all()) {
        ADD_FAILURE() << violation.at << " us: " << violation.what;
    }
}

// `text` written from DDRAM address `address`, a byte every 100 us.
Steps writeAt(Micros at, std::uint8_t address, const std::string &text) {
    Steps steps = byte4(at, static_cast<std::uint8_t>(0x80 | address));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Steps data = byte4(at + 100 * static_cast<Micros>(i + 1), static_cast<std::uint8_t>(text[i]), true);
        steps.insert(steps.end(), data.begin(), data.end());
    }
    return steps;
}

const periphtables::DisplayGeometry &geometryOf(std::string_view name, bool halves = false) {
    for (const auto &geometry : periphtables::kDisplayGeometries) {
        if (geometry.name == name && geometry.halves == halves) {
            return geometry;
        }
    }
    throw std::out_of_range(std::string(name));
}

// The modules' line addresses as their datasheets give them (written out
// here, not taken from the table), and what the glass shows from them.
TEST(Hd44780Model, EachGeometryShowsItsLinesFromTheirDdramAddresses) {
    struct Case {
        const char *name;
        bool halves;
        int columns;
        std::vector<std::uint8_t> starts; // per line; a 16x1 in halves: its two halves
    };
    const Case cases[] = {
        {"8x1", false, 8, {0x00}},          {"16x1", false, 16, {0x00}},      {"16x1", true, 16, {0x00, 0x40}},
        {"8x2", false, 8, {0x00, 0x40}},    {"16x2", false, 16, {0x00, 0x40}}, {"20x2", false, 20, {0x00, 0x40}},
        {"24x2", false, 24, {0x00, 0x40}},  {"40x2", false, 40, {0x00, 0x40}},
        {"16x4", false, 16, {0x00, 0x40, 0x10, 0x50}}, {"20x4", false, 20, {0x00, 0x40, 0x14, 0x54}},
    };
    EXPECT_EQ(std::size(periphtables::kDisplayGeometries), std::size(cases)) << "every row is checked";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.halves ? " in halves" : ""));
        const periphtables::DisplayGeometry &geometry = geometryOf(c.name, c.halves);
        ASSERT_EQ(geometry.columns, c.columns);
        ViolationLog violations;
        Pcf8574Model chip(violations, "lcd", 0x27);
        // 1-line modules run the controller in 1-line mode (N = 0), the others in 2-line mode.
        Steps steps = initTo4Bit(0, geometry.twoLineMode ? 0x28 : 0x20);
        Micros at = kInitDone;
        const int stretch = c.halves ? c.columns / 2 : c.columns;
        for (std::size_t part = 0; part < c.starts.size(); ++part) {
            const Steps text = writeAt(at, c.starts[part], std::string(static_cast<std::size_t>(stretch), 'a' + part));
            steps.insert(steps.end(), text.begin(), text.end());
            at += 100 * (stretch + 2);
        }
        drive(chip, steps);
        if (c.halves) {
            EXPECT_EQ(chip.lcd().visibleLine(geometry, 0), std::string(8, 'a') + std::string(8, 'b'));
        } else {
            ASSERT_EQ(geometry.lines, static_cast<int>(c.starts.size()));
            for (int line = 0; line < geometry.lines; ++line) {
                EXPECT_EQ(chip.lcd().visibleLine(geometry, line), std::string(c.columns, 'a' + line)) << "line " << line;
            }
        }
        for (const auto &violation : violations.all()) {
            ADD_FAILURE() << violation.at << " us: " << violation.what;
        }
    }
}

// What the counter does past a line's end, and what 1-line mode shows.
TEST(Hd44780Model, TextPastALinesEndAndTheOneLineMode) {
    ViolationLog violations;
    Pcf8574Model chip(violations, "lcd", 0x27);
    drive(chip, join({initTo4Bit(), writeAt(kInitDone, 0x00, "abcdefghijklmnopqrstUVWXY")}));
    const auto &module2004 = geometryOf("20x4");
    EXPECT_EQ(chip.lcd().visibleLine(module2004, 0), "abcdefghijklmnopqrst");
    EXPECT_EQ(chip.lcd().visibleLine(module2004, 1), std::string(20, ' ')) << "not onto line 1";
    EXPECT_EQ(chip.lcd().visibleLine(module2004, 2), "UVWXY" + std::string(15, ' ')) << "but onto line 2";
    // A display shift turns each 40-cell DDRAM line round, lines 0 and 2
    // with it: line 2's last column then shows the line's first cell.
    drive(chip, byte4(kInitDone + 3'000, 0x18));
    EXPECT_EQ(chip.lcd().visibleLine(module2004, 0), "bcdefghijklmnopqrstU");
    EXPECT_EQ(chip.lcd().visibleLine(module2004, 2), "VWXY" + std::string(15, ' ') + "a");
    for (const auto &violation : violations.all()) {
        ADD_FAILURE() << violation.at << " us: " << violation.what;
    }
    // In 1-line mode only DDRAM's first line is on the glass.
    Pcf8574Model oneLine(violations, "lcd", 0x27);
    drive(oneLine, join({initTo4Bit(0, 0x20), writeAt(kInitDone, 0x00, "first"), writeAt(kInitDone + 1'000, 0x40, "second")}));
    EXPECT_EQ(oneLine.lcd().visibleLine(geometryOf("16x2"), 0), "first" + std::string(11, ' '));
    EXPECT_EQ(oneLine.lcd().visibleLine(geometryOf("16x2"), 1), std::string(16, ' '));
    EXPECT_TRUE(violations.all().empty());
}

// Noise on E: a lost falling edge latches nothing, so a 4-bit controller
// takes the next nibble as the missing one (out of nibble step, until the
// function-set sequence), and an edge lost while the fault is off is seen.
TEST(Hd44780Model, ALostEdgeLeavesTheControllerOutOfNibbleStep) {
    ViolationLog violations;
    Pcf8574Model chip(violations, "lcd", 0x27);
    drive(chip, initTo4Bit());
    chip.lcd().loseNextEdge(true);
    drive(chip, nibble(kInitDone, 0x8)); // the first half of "set DDRAM 0x45"
    chip.lcd().loseNextEdge(false);
    drive(chip, join({nibble(kInitDone + 100, 0x4), nibble(kInitDone + 200, 0x5)})); // the rest, and one more
    EXPECT_EQ(chip.lcd().addressCounter(), 0x05) << "0x45 taken as one instruction: set CGRAM address 0x05";
    drive(chip, join({nibble(kInitDone + 300, 0x3), nibble(kInitDone + 400, 0x3), nibble(kInitDone + 500, 0x3),
                      nibble(kInitDone + 600, 0x2), byte4(kInitDone + 700, 0x80 | 0x07)}));
    EXPECT_EQ(chip.lcd().addressCounter(), 0x07) << "back in step";
    EXPECT_TRUE(violations.all().empty());
}

// The instruction level, as a native-I2C controller's link drives it: whole
// bytes, the same execution times (a byte too soon after a clear is
// flagged), the counter and DDRAM read back where the link can read.
TEST(Hd44780Model, TakesWholeInstructionsAndDataAsANativeLinkSendsThem) {
    ViolationLog violations;
    periphsim::Hd44780Model lcd(violations, "native");
    // The initialisation by instruction, with its waits; then display on and
    // entry mode.
    Micros t = 0;
    const std::pair<std::uint8_t, Micros> steps[] = {
        {0x38, periphsim::Hd44780Model::kFirstFunctionSetTime}, {0x38, periphsim::Hd44780Model::kSecondFunctionSetTime},
        {0x38, periphsim::Hd44780Model::kInstructionTime},      {0x0C, periphsim::Hd44780Model::kInstructionTime},
        {0x06, periphsim::Hd44780Model::kInstructionTime}};
    for (const auto &[instruction, wait] : steps) {
        lcd.write(false, instruction, t);
        t += wait;
    }
    lcd.write(false, 0x01, t); // clear
    t += periphsim::Hd44780Model::kClearHomeTime;
    lcd.write(true, 'H', t);
    lcd.write(true, 'i', t += periphsim::Hd44780Model::kDataWriteTime);
    lcd.write(false, 0xC0, t += periphsim::Hd44780Model::kDataWriteTime); // line 1
    lcd.write(true, '!', t += periphsim::Hd44780Model::kInstructionTime);
    t += periphsim::Hd44780Model::kDataWriteTime;
    EXPECT_TRUE(lcd.displayOn());
    EXPECT_EQ(lcd.visibleLine(0), "Hi              ");
    EXPECT_EQ(lcd.visibleLine(1), "!               ");
    EXPECT_EQ(lcd.read(false, t), 0x41) << "not busy, the counter past the '!'";
    lcd.write(false, 0x80, t);
    t += periphsim::Hd44780Model::kInstructionTime;
    EXPECT_EQ(lcd.read(true, t), 'H');
    EXPECT_EQ(lcd.read(true, t + periphsim::Hd44780Model::kDataWriteTime), 'i') << "a data read moves the counter on";
    EXPECT_TRUE(violations.all().empty());
    lcd.write(false, 0x01, t += 100);
    EXPECT_EQ(lcd.read(false, t + 10) & 0x80, 0x80) << "busy with the clear";
    lcd.write(true, 'x', t + 100); // 1.4 ms too soon
    ASSERT_EQ(violations.all().size(), 1u);
    EXPECT_NE(violations.all()[0].what.find("before the previous instruction finished"), std::string::npos);
}

// The cursor shows at the address counter's cell: display control's C and
// B with the display on, and a DDRAM address that the module shows.
TEST(Hd44780Model, TheCursorsCellIsTheAddressCountersAsTheGeometryShowsIt) {
    using periphsim::CursorCell;
    using Cell = std::optional<CursorCell>;
    ViolationLog violations;
    Pcf8574Model chip(violations, "lcd", 0x27);
    const auto &module2004 = geometryOf("20x4");
    drive(chip, join({initTo4Bit(), byte4(kInitDone, 0x80 | 0x57)}));
    EXPECT_EQ(chip.lcd().cursorCell(module2004), Cell{}) << "C and B are off";
    drive(chip, byte4(kInitDone + 100, 0x0D)); // the blinking block
    EXPECT_EQ(chip.lcd().cursorCell(module2004), (Cell{CursorCell{3, 3}}));
    EXPECT_EQ(chip.lcd().cursorCell(geometryOf("16x2")), Cell{}) << "0x57 is past a 16x2's second line";
    drive(chip, byte4(kInitDone + 200, 0x18)); // shifted left: the cell moves with the text
    EXPECT_EQ(chip.lcd().cursorCell(module2004), (Cell{CursorCell{3, 2}}));
    drive(chip, byte4(kInitDone + 300, 0x40)); // a CGRAM address: no cell
    EXPECT_EQ(chip.lcd().cursorCell(module2004), Cell{});
    drive(chip, join({byte4(kInitDone + 400, 0x80), byte4(kInitDone + 500, 0x08 | 0x02)})); // underline, display off
    EXPECT_EQ(chip.lcd().cursorCell(module2004), Cell{});
    EXPECT_TRUE(violations.all().empty());
}

TEST(Pcf8574Model, ReadsItsPinsAndTheOneByteVariantTakesOnlyTheFirst) {
    ViolationLog violations;
    Pcf8574Model chip(violations, "lcd", 0x27);
    const std::uint8_t two[] = {0x08, 0x18};
    chip.write(two, ByteTimes{0, 0});
    EXPECT_EQ(readPort(chip), 0x18) << "each byte drives the port";
    Pcf8574Model first(violations, "first", 0x27, true);
    first.write(two, ByteTimes{0, 0});
    EXPECT_EQ(readPort(first), 0x08) << "bytes after the first are ignored";
    EXPECT_TRUE(violations.all().empty());
}

// MCP23017 registers through the bus's view: a write sets the pointer and
// stores from there, a read goes on from the pointer.
class Mcp23017Registers : public testing::Test {
protected:
    void write(std::initializer_list<std::uint8_t> bytes) {
        const std::vector<std::uint8_t> data(bytes);
        chip_.write(data, ByteTimes{0, 0});
    }
    std::vector<std::uint8_t> read(std::uint8_t reg, std::size_t count = 1) {
        write({reg});
        std::vector<std::uint8_t> data(count);
        chip_.read(data, ByteTimes{0, 0});
        return data;
    }
    std::uint8_t read1(std::uint8_t reg) { return read(reg)[0]; }
    void TearDown() override { EXPECT_TRUE(violations_.all().empty()); }

    ViolationLog violations_;
    Mcp23017Model chip_{violations_, "keys"};
};

// Bank 0 addresses.
constexpr std::uint8_t kIodirA = 0x00, kIodirB = 0x01, kIpolA = 0x02, kGpintenA = 0x04, kDefvalA = 0x06,
                       kIntconA = 0x08, kIocon = 0x0A, kGppuA = 0x0C, kIntfA = 0x0E, kIntcapA = 0x10, kGpioA = 0x12,
                       kGpioB = 0x13, kOlatB = 0x15;

TEST_F(Mcp23017Registers, ResetValues) {
    const std::vector<std::uint8_t> all = read(0x00, 0x16);
    for (std::uint8_t reg = 0; reg < 0x16; ++reg) {
        // GPIOB reads the pins: inputs that the display pulls up.
        const std::uint8_t expected = reg == kIodirA || reg == kIodirB || reg == kGpioB ? 0xFF : 0x00;
        EXPECT_EQ(all[reg], expected) << "register 0x" << std::hex << int(reg);
    }
}

TEST_F(Mcp23017Registers, BankSwitchMovesTheMapAndIoconBit0ReadsZero) {
    write({kIocon, 0x81});
    EXPECT_EQ(read1(0x05), 0x80) << "IOCON is at 0x05 in bank 1, bit 0 unimplemented";
    EXPECT_EQ(read1(0x10), 0xFF) << "IODIRB";
    EXPECT_EQ(read1(0x00), 0xFF) << "IODIRA";
    write({0x15, 0x00}); // IOCON's other address in bank 1
    EXPECT_EQ(read1(kIocon), 0x00) << "back in bank 0";
    EXPECT_EQ(read1(0x01), 0xFF) << "IODIRB at its bank-0 address";
}

TEST_F(Mcp23017Registers, SequentialAndSeqopPointers) {
    EXPECT_EQ(read(kIodirA, 3), (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00})) << "sequential";
    write({kIocon, 0x20}); // SEQOP in bank 0: the pointer toggles within a pair
    EXPECT_EQ(read(kIodirA, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(read(kIpolA, 3), (std::vector<std::uint8_t>{0x00, 0x00, 0x00}));
    write({kIocon, 0xA0}); // bank 1 with SEQOP: the pointer stays
    write({0x10, 0x00});   // IODIRB: outputs
    write({0x1A, 0x11, 0x22, 0x33});
    EXPECT_EQ(read1(0x1A), 0x33) << "every byte went to OLATB";
    EXPECT_EQ(read1(0x1B), 0x00) << "past the map: acknowledged, reads 0";
    EXPECT_EQ(chip_.portB(), 0x33);
}

TEST_F(Mcp23017Registers, PullUpsPolarityAndKeys) {
    EXPECT_EQ(read1(kGpioA) & 0x1F, 0x00) << "inputs without pull-ups";
    write({kGppuA, 0x1F});
    EXPECT_EQ(read1(kGpioA), 0x1F);
    chip_.setKey(1, true);
    EXPECT_EQ(read1(kGpioA), 0x1D) << "F2 pulls its pin low";
    write({kIpolA, 0x03});
    EXPECT_EQ(read1(kGpioA), 0x1E) << "IPOL inverts bits 0 and 1";
}

TEST_F(Mcp23017Registers, InterruptFlagsOnChangeAndAgainstDefval) {
    write({kGppuA, 0x1F});
    write({kGpintenA, 0x03}); // F1 and F2, on change
    chip_.setKey(0, true);
    EXPECT_EQ(read1(kIntfA), 0x01);
    chip_.setKey(1, true);
    EXPECT_EQ(read1(kIntfA), 0x01) << "the first interrupt stays captured";
    write({kIntfA, 0x00, 0x00, 0x00}); // INTF and INTCAP are read-only
    EXPECT_EQ(read1(kIntfA), 0x01);
    EXPECT_EQ(read1(kIntcapA), 0x1E) << "the port when F1 went down";
    EXPECT_EQ(read1(kIntfA), 0x00) << "reading INTCAP cleared it";
    EXPECT_EQ(read1(kIntcapA), 0x00);
    chip_.setKey(0, false);
    chip_.setKey(1, false);
    EXPECT_EQ(read1(kIntfA), 0x01) << "F1 changed again";
    read1(kGpioA);
    EXPECT_EQ(read1(kIntfA), 0x00) << "reading GPIO cleared it";

    write({kIntconA, 0x01}); // F1 against DEFVAL
    write({kDefvalA, 0x01});
    chip_.setKey(0, true);
    EXPECT_EQ(read1(kIntfA), 0x01);
    read1(kGpioA);
    EXPECT_EQ(read1(kIntfA), 0x01) << "still different from DEFVAL: at once again";
    chip_.setKey(0, false);
    read1(kGpioA);
    EXPECT_EQ(read1(kIntfA), 0x00);
}

TEST(Mcp23017Model, PortBInputsReadWhatTheDisplayDrives) {
    ViolationLog violations;
    Mcp23017Model chip(violations, "keys");
    const auto write = [&](std::initializer_list<std::uint8_t> bytes) {
        const std::vector<std::uint8_t> data(bytes);
        chip.write(data, ByteTimes{0, 0});
    };
    write({kIocon, 0xA0}); // bank 1, SEQOP
    // Control lines outputs, D4..D7 inputs; RW high, then E: a busy-flag read.
    write({0x1A, kLight | kRw});
    write({0x10, 0xF0});
    write({0x1A, kLight | kRw | kE});
    write({0x19});
    std::uint8_t gpioB = 0;
    chip.read({&gpioB, 1}, ByteTimes{0, 0});
    EXPECT_EQ(gpioB, kLight | kRw | kE) << "BF = 0 and AC = 0 on D7..D4";
    EXPECT_TRUE(violations.all().empty());
}

// The RGB/keypad plate, driven as its schematic wires it (written out here,
// not taken from the table): GPB7 RS, GPB6 RW, GPB5 E, GPB4..GPB1 D4..D7,
// LEDs to the supply on GPA6 (red), GPA7 (green), GPB0 (blue), keys to
// ground on GPA0..GPA4 (select, right, down, up, left).
class PlateModel : public testing::Test {
protected:
    // One GPIOB write: the control lines, a nibble in the plate's order, blue off.
    static std::uint8_t portB(bool rs, bool e, std::uint8_t nibble) {
        std::uint8_t value = 0x01; // GPB0 high: blue dark
        value |= rs ? 0x80 : 0;
        value |= e ? 0x20 : 0;
        for (int bit = 0; bit < 4; ++bit) {
            if ((nibble >> bit) & 1) {
                value |= static_cast<std::uint8_t>(0x10 >> bit); // D4 on GPB4 .. D7 on GPB1
            }
        }
        return value;
    }
    void writeRegister(std::uint8_t reg, std::uint8_t value, Micros at) {
        const std::uint8_t data[2] = {reg, value};
        chip_.write(data, ByteTimes{at, 0});
    }
    void nibbleAt(Micros at, std::uint8_t nibble, bool rs = false) {
        writeRegister(kGpioB, portB(rs, false, nibble), at);
        writeRegister(kGpioB, portB(rs, true, nibble), at);
        writeRegister(kGpioB, portB(rs, false, nibble), at);
    }
    void byteAt(Micros at, std::uint8_t value, bool rs = false) {
        nibbleAt(at, value >> 4, rs);
        nibbleAt(at, value & 0x0F, rs);
    }
    void TearDown() override {
        for (const auto &violation : violations_.all()) {
            ADD_FAILURE() << violation.at << " us: " << violation.what;
        }
    }

    ViolationLog violations_;
    Mcp23017Model chip_{violations_, "plate", 0x20, periphtables::backpackNamed("plate")};
};

TEST_F(PlateModel, ShowsTextLightsEachColourAndReadsItsKeys) {
    writeRegister(kIodirB, 0x00, 0);      // port B outputs
    writeRegister(kIodirA, 0x1F, 0);      // keys inputs, LEDs outputs
    writeRegister(kGppuA, 0x1F, 0);       // pull-ups on the keys
    writeRegister(kGpioA, 0xC0, 0);       // red and green dark
    writeRegister(kGpioB, portB(false, false, 0), 0);
    nibbleAt(100, 0x3);
    nibbleAt(4'300, 0x3);
    nibbleAt(4'500, 0x3);
    nibbleAt(4'600, 0x2);
    byteAt(4'700, 0x28);
    byteAt(4'800, 0x0C);
    byteAt(4'900, 0x06);
    byteAt(5'000, 'H', true);
    byteAt(5'100, 'i', true);
    EXPECT_EQ(chip_.lcd().visibleLine(0).substr(0, 2), "Hi");
    EXPECT_FALSE(chip_.led(0) || chip_.led(1) || chip_.led(2)) << "every LED dark";
    writeRegister(kGpioA, 0x80, 6'000); // red on: GPA6 low
    EXPECT_TRUE(chip_.led(0));
    EXPECT_FALSE(chip_.led(1));
    writeRegister(kGpioB, 0x00, 6'100); // blue on with GPB0 low, E low, no cycle
    EXPECT_TRUE(chip_.led(2));
    chip_.setKey(3, true); // up
    const std::uint8_t reg = kGpioA;
    chip_.write({&reg, 1}, ByteTimes{6'200, 0});
    std::uint8_t levels = 0;
    chip_.read({&levels, 1}, ByteTimes{6'200, 0});
    EXPECT_EQ(levels & 0x1F, 0x17) << "up pulls GPA3 low";
    EXPECT_EQ(chip_.lcd().visibleLine(0).substr(0, 2), "Hi") << "the LEDs and keys left the text alone";
}

// The MCP23008 on its own, and as the backpack its schematic wires: GP1 RS,
// GP2 E, GP3..GP6 D4..D7, GP7 the backlight, RW tied low, GP0 free.
class Mcp23008 : public testing::Test {
protected:
    void write(std::initializer_list<std::uint8_t> bytes, Micros at = 0) {
        const std::vector<std::uint8_t> data(bytes);
        chip_.write(data, ByteTimes{at, 0});
    }
    std::vector<std::uint8_t> read(std::uint8_t reg, std::size_t count = 1) {
        write({reg});
        std::vector<std::uint8_t> data(count);
        chip_.read(data, ByteTimes{0, 0});
        return data;
    }
    // A nibble through GPIO (0x09): RS, the data, E high then low; backlight on.
    void nibbleAt(Micros at, std::uint8_t nibble, bool rs = false, std::uint8_t extra = 0) {
        const auto port = static_cast<std::uint8_t>(0x80 | extra | (rs ? 0x02 : 0) | (nibble & 0x0F) << 3);
        write({0x09, port}, at);
        write({0x09, static_cast<std::uint8_t>(port | 0x04)}, at);
        write({0x09, port}, at);
    }
    void byteAt(Micros at, std::uint8_t value, bool rs = false, std::uint8_t extra = 0) {
        nibbleAt(at, value >> 4, rs, extra);
        nibbleAt(at, value & 0x0F, rs, extra);
    }
    void TearDown() override {
        for (const auto &violation : violations_.all()) {
            ADD_FAILURE() << violation.at << " us: " << violation.what;
        }
    }

    ViolationLog violations_;
    periphsim::Mcp23008Model chip_{violations_, "mcp23008"};
};

TEST_F(Mcp23008, ResetValuesAndThePointerRollingOverAfterOlat) {
    // IODIR 0xFF, the rest 0; GPIO reads the inputs: GP0 floats low without
    // its pull-up, the display's side is high. Then the pointer is at 0 again.
    const std::vector<std::uint8_t> all = read(0x00, 12);
    const std::vector<std::uint8_t> expected = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0, 0xFF};
    EXPECT_EQ(all, expected);
    write({0x06, 0x01}); // GPPU: GP0 pulled up
    EXPECT_EQ(read(0x09)[0], 0xFF);
    write({0x01, 0x01}); // IPOL inverts GP0
    EXPECT_EQ(read(0x09)[0], 0xFE);
}

TEST_F(Mcp23008, SeqopKeepsThePointerAndIoconHasSixBits) {
    write({0x05, 0xFF});
    EXPECT_EQ(read(0x05)[0], 0x3E) << "bits 7, 6 and 0 read 0";
    EXPECT_EQ(read(0x00, 3), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF})) << "SEQOP: IODIR again and again";
    write({0x0A, 0x12, 0x34}); // both bytes into OLAT
    EXPECT_EQ(read(0x0A)[0], 0x34);
}

TEST_F(Mcp23008, AsTheBackpackItShowsTextOnTimingAloneAndNeverReadsTheDisplay) {
    // The pins come out of reset as inputs, high on the display's side: E
    // and RS high, a write cycle under way (RW is low). They become outputs
    // at those levels, then E falls alone, which ends that cycle cleanly.
    write({0x0A, 0xFE});
    write({0x00, 0x00});
    write({0x09, 0xFA}, 0);
    EXPECT_TRUE(chip_.backlight());
    nibbleAt(100, 0x3);
    nibbleAt(4'300, 0x3);
    nibbleAt(4'500, 0x3);
    nibbleAt(4'600, 0x2);
    byteAt(4'700, 0x28);
    byteAt(4'800, 0x0C);
    byteAt(4'900, 0x06);
    byteAt(5'000, 0x80);
    byteAt(5'100, 'O', true);
    // GP0 is where other backpacks have RW: here it reaches nothing, so this
    // is still a write.
    byteAt(5'200, 'K', true, 0x01);
    EXPECT_EQ(chip_.lcd().visibleLine(0).substr(0, 2), "OK");
    EXPECT_FALSE(chip_.lcd().drivingData());
    write({0x09, 0x00}, 5'300);
    EXPECT_FALSE(chip_.backlight());
}

} // namespace
