// SPDX-License-Identifier: MIT
// The LCD functions on every backpack and geometry of the tables, through
// the real /dev/i2c-<n> path, against the chip models wired from the same
// rows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "descriptions.h"
#include "display_geometries.h"
#include "display_model.h"
#include "periph.h"
#include "virtual_i2c_bus.h"

using periphsim::Hd44780Model;
using periphtables::DisplayGeometry;

namespace {

// Drives the library's C functions through the bus node while chip models behind it decode what
// arrives, then compares the models' text, cursor, LEDs and byte counts with what the calls should
// have caused. A test builds a Shelf, adds displays, opens handles by description and closes them
// before the Shelf goes. The Shelf's destructor then reports handles left open and violations the
// models logged. Text, cursor and LEDs are read inside the bus's inspect; byte counts are compared
// as differences around a call.
constexpr int kBus = 1;

// Displays on /dev/i2c-1 of a fresh test bed, each wired as its backpack
// row says.
class Shelf {
public:
    Shelf() : bus_(testbed_, kBus) {}
    ~Shelf() {
        for (int handle = 0; handle < 8 * 64; ++handle) { // the slots of the first 64 generations
            if (LCDClose(handle) == 0) {
                ADD_FAILURE() << "handle " << handle << " was left open";
            }
        }
        for (const auto &violation : violations_.all()) {
            if (violation.at < faultFrom_ || violation.at > faultUntil_) {
                ADD_FAILURE() << violation.device << " at " << violation.at << " us: " << violation.what;
            }
        }
    }
    // What another program's transfer makes of the library's sequences
    // (a write between the two nibble reads of a check) is that fault's own:
    // the timings it breaks from `from` to `until` (model time) go unflagged.
    void faultBetween(periphsim::Micros from, periphsim::Micros until) {
        faultFrom_ = from;
        faultUntil_ = until;
    }
    periphsim::Micros now() {
        periphsim::Micros now = 0;
        bus_.inspect([&] { now = bus_.now(); });
        return now;
    }

    // Puts a display of `backpack` at `address` on the bus; its index.
    int add(std::string_view backpack, std::uint16_t address) {
        const periphtables::BackpackRow &row = *periphtables::findBackpack(backpack);
        const std::string name = std::string(backpack) + "@" + std::to_string(address);
        entries_.push_back(periphsim::makeDisplayModel(row, violations_, name, address));
        bus_.attach(*entries_.back().device);
        if (entries_.back().companion) {
            bus_.attach(*entries_.back().companion);
        }
        return static_cast<int>(entries_.size()) - 1;
    }

    std::string line(const DisplayGeometry &geometry, int n, int index = 0) {
        std::string text;
        bus_.inspect([&] { text = entries_[static_cast<std::size_t>(index)].lcd->visibleLine(geometry, n); });
        return text;
    }
    template <typename Look> auto look(Look look, int index = 0) {
        periphsim::DisplayModel &entry = entries_[static_cast<std::size_t>(index)];
        decltype(look(*entry.lcd, &entry)) result{};
        bus_.inspect([&] { result = look(*entry.lcd, &entry); });
        return result;
    }
    std::uint64_t bytes(int index = 0) { return entries_[static_cast<std::size_t>(index)].device->busBytes(); }
    periphsim::VirtualI2cBus &bus() { return bus_; }
    periphsim::Testbed &testbed() { return testbed_; }

private:
    periphsim::Testbed testbed_;
    periphsim::ViolationLog violations_;
    // The models outlive the bus, whose worker thread may still be serving
    // a request as the shelf goes.
    std::vector<periphsim::DisplayModel> entries_;
    periphsim::VirtualI2cBus bus_;
    periphsim::Micros faultFrom_ = -1, faultUntil_ = -1;
};

// A line's worth of text that differs in every line and column.
std::string lineText(int line, int columns) {
    std::string text;
    for (int column = 0; column < columns; ++column) {
        text += static_cast<char>('A' + (line * 7 + column) % 26);
    }
    return text;
}

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The int is an index into kDisplayGeometries, not a size.
class EveryPair : public testing::TestWithParam<std::tuple<std::string_view, int>> {};

// Fills the glass, then writes three characters two cells before the end of each line. Comparing
// the lines afterwards shows both that the third was dropped and that no other line was touched.
TEST_P(EveryPair, EachLineShowsItsTextClippedAtItsEnd) {
    const std::string_view backpack = std::get<0>(GetParam());
    const DisplayGeometry &geometry = periphtables::kDisplayGeometries[std::get<1>(GetParam())];
    Shelf shelf;
    const std::uint16_t address = periphtables::findBackpack(backpack)->addresses[0];
    shelf.add(backpack, address);
    // The form is bus:address:backpack:geometry, with ":halves" added for rows that need it, such
    // as "1:0x27:pcf8574:16x2".
    const std::string description = std::string("1:") + hex(address) + ":" + std::string(backpack) + ":" +
                                    std::string(geometry.name) + (geometry.halves ? ":halves" : "");
    const int handle = LCDOpen(description.c_str());
    ASSERT_GE(handle, 0) << description << ": " << getLastError();
    for (int line = 0; line < geometry.lines; ++line) {
        ASSERT_EQ(LCDWrite(handle, 0, line, lineText(line, geometry.columns).c_str()), 0) << getLastError();
    }
    // The last line first, so a write that ran on would show on another.
    for (int line = geometry.lines - 1; line >= 0; --line) {
        // On 16 columns this starts at column 14: '<' and '=' fit and '>' would be column 16.
        // Clipping is not an error, so the call still returns 0.
        ASSERT_EQ(LCDWrite(handle, geometry.columns - 2, line, "<=>"), 0) << getLastError();
    }
    for (int line = 0; line < geometry.lines; ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        std::string expected = lineText(line, geometry.columns);
        expected.replace(expected.size() - 2, 2, "<=");
        EXPECT_EQ(shelf.line(geometry, line), expected);
    }
    EXPECT_EQ(LCDClose(handle), 0);
}

std::string pairName(const testing::TestParamInfo<EveryPair::ParamType> &info) {
    const DisplayGeometry &geometry = periphtables::kDisplayGeometries[std::get<1>(info.param)];
    std::string backpack(std::get<0>(info.param));
    std::replace(backpack.begin(), backpack.end(), '-', '_');
    return backpack + "_" + std::string(geometry.name) + (geometry.halves ? "_halves" : "");
}

// Every backpack of the table with every geometry its description takes.
std::vector<EveryPair::ParamType> everyPair() {
    std::vector<EveryPair::ParamType> pairs;
    for (const periphtables::BackpackRow &row : periphtables::kBackpacks) {
        for (int index = 0; index < static_cast<int>(std::size(periphtables::kDisplayGeometries)); ++index) {
            const DisplayGeometry &geometry = periphtables::kDisplayGeometries[index];
            std::string why;
            if (periphtables::parseDescription("1::" + std::string(row.name) + ":" + std::string(geometry.name) +
                                                   (geometry.halves ? ":halves" : ""),
                                               why)) {
                pairs.emplace_back(row.name, index);
            }
        }
    }
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(Tables, EveryPair, testing::ValuesIn(everyPair()), pairName);

// Finds the row without halves, since a name alone may also match one with them. A name that has
// no such row gives k16x2.
const DisplayGeometry &geometryNamed(std::string_view name) {
    for (const DisplayGeometry &geometry : periphtables::kDisplayGeometries) {
        if (geometry.name == name && !geometry.halves) {
            return geometry;
        }
    }
    return periphtables::k16x2;
}

TEST(LcdText, Utf8ReachesTheGlassAsA00Codes) {
    Shelf shelf;
    shelf.add("pcf8574", 0x27);
    const int handle = LCDOpen("1:0x27:pcf8574:16x2");
    ASSERT_GE(handle, 0) << getLastError();
    ASSERT_EQ(LCDWrite(handle, 0, 0, "23.5°C Grüße →"), 0) << getLastError();
    // One cell a character: ° is 0xDF, ü 0xF5, ß A00's β 0xE2, → 0x7E.
    const std::vector<int> expected = {'2', '3', '.', '5', 0xDF, 'C', ' ', 'G', 'r', 0xF5, 0xE2, 'e', ' ', 0x7E};
    const auto shown = shelf.look([&](const Hd44780Model &lcd, auto *) {
        std::vector<int> codes;
        // Reads one cell past the 14 expected. If a multibyte character took more than one cell,
        // the text would shift and the last cell would not be blank.
        for (std::size_t i = 0; i < expected.size() + 1; ++i) {
            codes.push_back(lcd.ddram(static_cast<std::uint8_t>(i)));
        }
        return codes;
    });
    std::vector<int> withBlank = expected;
    withBlank.push_back(' ');
    EXPECT_EQ(shown, withBlank);
    // Ill-formed UTF-8: one replacement a bad sequence; raw takes bytes.
    ASSERT_EQ(LCDWrite(handle, 0, 1, "a\xC3z\xFF\xFE|"), 0);
    // 0xC3 opens a two-byte sequence that 'z' does not continue, so it becomes '?' and 'z' is
    // kept. 0xFF and 0xFE can never start a sequence and give one '?' each.
    EXPECT_EQ(shelf.line(periphtables::k16x2, 1).substr(0, 6), "a?z??|");
    // A second handle on the same open display. Raw or converted text is a matter of the handle,
    // so this one may differ from the first.
    const int raw = LCDOpen("1:0x27:pcf8574:16x2:raw");
    ASSERT_GE(raw, 0) << getLastError();
    ASSERT_EQ(LCDWrite(raw, 0, 1, "\\~"), 0);
    EXPECT_EQ(shelf.look([](const Hd44780Model &lcd, auto *) { return lcd.ddram(0x40) << 8 | lcd.ddram(0x41); }),
              '\\' << 8 | '~');
    EXPECT_EQ(LCDClose(raw), 0);
    EXPECT_EQ(LCDClose(handle), 0);
}

TEST(LcdBytes, A20x4ScreenAndOneCellStayWithinTheirBudgets) {
    Shelf shelf;
    shelf.add("pcf8574", 0x27);
    const DisplayGeometry &geometry = geometryNamed("20x4");
    const int handle = LCDOpen("1:0x27:pcf8574:20x4");
    ASSERT_GE(handle, 0) << getLastError();
    // Read after the open, so that setting up the display does not count towards the budget.
    std::uint64_t before = shelf.bytes();
    for (int line = 0; line < geometry.lines; ++line) {
        ASSERT_EQ(LCDWrite(handle, 0, line, lineText(line, geometry.columns).c_str()), 0);
    }
    // 4 lines of 20 make 80 characters, so the limit is 368 bytes. A character costs four port
    // bytes, two nibbles with E high and then low, which is 320 and leaves 48 for line addresses,
    // RS changes and bus addresses.
    EXPECT_LE(static_cast<double>(shelf.bytes() - before) / 80, 4.6) << "bytes a character, a full screen after a clear";
    // The first cell, the last and one between. '#' is not in lineText's alphabet, so the cell
    // does change. An address command and a character take up to five port bytes each, with the RS
    // settle byte, and the bus address makes 11.
    for (const auto &[column, line] : {std::pair{0, 0}, std::pair{19, 3}, std::pair{7, 2}}) {
        before = shelf.bytes();
        ASSERT_EQ(LCDWrite(handle, column, line, "#"), 0);
        EXPECT_LE(shelf.bytes() - before, 12u) << "one changed cell at " << column << "," << line;
    }
    EXPECT_EQ(shelf.line(geometry, 3).back(), '#');
    EXPECT_EQ(LCDClose(handle), 0);
}

TEST(LcdColour, ThePlatesSevenColoursAndOffSurviveAPowerCycle) {
    Shelf shelf;
    shelf.add("plate", 0x20);
    const int handle = LCDOpen("1:0x20:plate");
    ASSERT_GE(handle, 0) << getLastError();
    const auto leds = [&] {
        return shelf.look([](const Hd44780Model &, periphsim::DisplayModel *model) {
            const std::array<bool, 3> leds = model->leds();
            // Packs red, green and blue into bits 0, 1 and 2, the same order in which the loop
            // below takes `colour` apart.
            return leds[0] | leds[1] << 1 | leds[2] << 2;
        });
    };
    EXPECT_EQ(leds(), 7) << "white after the open";
    // Counts from 0, dark, to 7, white. Colour 5 is binary 101: red and blue on, green off.
    for (int colour = 0; colour < 8; ++colour) {
        const std::uint64_t before = shelf.bytes();
        ASSERT_EQ(LCDSetColor(handle, colour & 1, (colour >> 1) & 1, (colour >> 2) & 1), 0) << getLastError();
        EXPECT_EQ(leds(), colour);
        // A register write is the address, the register and its value.
        EXPECT_LE(shelf.bytes() - before, 6u) << "at most two register writes";
    }
    ASSERT_EQ(LCDSetColor(handle, 1, 0, 1), 0);
    ASSERT_EQ(LCDWrite(handle, 0, 0, "magenta"), 0);
    // The chip loses its registers and the library is not told, so what comes back must be from
    // the library's own copy of the text and colour.
    shelf.bus().powerCycle(0x20);
    EXPECT_EQ(leds(), 0) << "the chip's reset: every pin an input";
    // A key read checks the chip: it finds it reset and brings the display
    // back within the same call.
    EXPECT_EQ(LCDGetKeys(handle), 0) << getLastError();
    // Red and blue again, 1 + 4, although the call that restored them asked just for the keys.
    EXPECT_EQ(leds(), 5);
    EXPECT_EQ(shelf.line(periphtables::k16x2, 0), "magenta         ");
    EXPECT_EQ(LCDClose(handle), 0);
}

// The display off keeps its text and takes writes; it stays off through a
// recovery and the cursor's changes, and shows what was written when it is
// on again. The backlight and the glyphs of the LCD1602 functions, on an
// LCDOpen handle.
TEST(LcdDisplay, OffKeepsTheTextThroughARecoveryAndTheBacklightAndGlyphsWork) {
    Shelf shelf;
    shelf.add("plate", 0x20);
    const int handle = LCDOpen("1:0x20:plate");
    ASSERT_GE(handle, 0) << getLastError();
    const auto state = [&] {
        return shelf.look([](const Hd44780Model &lcd, periphsim::DisplayModel *model) {
            const std::array<bool, 3> leds = model->leds();
            return std::tuple{lcd.displayOn(), leds[0] | leds[1] << 1 | leds[2] << 2};
        });
    };
    ASSERT_EQ(LCDWrite(handle, 0, 0, "before"), 0) << getLastError();
    ASSERT_EQ(LCDSetDisplay(handle, 0), 0) << getLastError();
    EXPECT_EQ(state(), std::tuple(false, 7)) << "off, the backlight as it was";
    ASSERT_EQ(LCDWrite(handle, 0, 0, "meanwhile"), 0);
    ASSERT_EQ(LCDSetCursor(handle, 2, 1, LCD_CURSOR_BLINK), 0);
    EXPECT_EQ(state(), std::tuple(false, 7)) << "the cursor's display control keeps it off";
    shelf.bus().powerCycle(0x20);
    EXPECT_EQ(LCDGetKeys(handle), 0) << getLastError(); // finds the reset and brings it back
    EXPECT_EQ(state(), std::tuple(false, 7)) << "still off after the recovery";
    ASSERT_EQ(LCDSetDisplay(handle, 1), 0) << getLastError();
    EXPECT_EQ(state(), std::tuple(true, 7));
    EXPECT_EQ(shelf.line(periphtables::k16x2, 0), "meanwhile       ");

    ASSERT_EQ(LCDSetBacklight(handle, 0), 0) << getLastError();
    EXPECT_EQ(std::get<1>(state()), 0);
    ASSERT_EQ(LCDSetBacklight(handle, 5), 0);
    EXPECT_EQ(std::get<1>(state()), 7) << "any non-zero is on, white";

    const unsigned char box[8] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0xE0};
    ASSERT_EQ(LCDDefineChar(handle, 1, box), 0) << getLastError();
    const auto rows = shelf.look([](const Hd44780Model &lcd, auto *) {
        std::array<std::uint8_t, 8> rows{};
        for (std::uint8_t row = 0; row < 8; ++row) {
            rows[row] = lcd.cgram(static_cast<std::uint8_t>(8 + row)) & 0x1F;
        }
        return rows;
    });
    EXPECT_EQ(rows, (std::array<std::uint8_t, 8>{0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00}));
    EXPECT_EQ(LCDDefineChar(handle, 8, box), -1);
    EXPECT_STREQ(getLastError(), "LCD character slot 8 out of range (0 to 7)");
    EXPECT_EQ(LCDDefineChar(handle, 0, nullptr), -1);
    EXPECT_STREQ(getLastError(), "LCD rows for character slot 0 are null");
    EXPECT_EQ(LCDSetDisplay(99, 1), -1);
    EXPECT_EQ(LCDClose(handle), 0);
}

// "noclear": an open that leaves what another program wrote. The plain
// display's text is read back into the copy, so a recovery restores it; an
// MCP display's is not known, so a power cycle keeps only what this open
// wrote.
TEST(LcdOpen, NoclearLeavesTheGlassAndARecoveryKeepsWhatItKnows) {
    struct Case {
        const char *backpack;
        std::uint16_t address;
        const char *afterPowerCycle;
    };
    const Case cases[] = {{"pcf8574", 0x27, "first program   "}, {"mcp23008", 0x20, "                "}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.backpack);
        Shelf shelf;
        shelf.add(c.backpack, c.address);
        const std::string description = "1:" + hex(c.address) + ":" + c.backpack + ":16x2";
        const int first = LCDOpen(description.c_str());
        ASSERT_GE(first, 0) << getLastError();
        ASSERT_EQ(LCDWrite(first, 0, 0, "first program"), 0);
        ASSERT_EQ(LCDWrite(first, 0, 1, "line one"), 0);
        ASSERT_EQ(LCDClose(first), 0);
        const int second = LCDOpen((description + ":noclear").c_str());
        ASSERT_GE(second, 0) << getLastError();
        EXPECT_EQ(shelf.line(periphtables::k16x2, 0), "first program   ");
        EXPECT_EQ(shelf.line(periphtables::k16x2, 1), "line one        ");
        ASSERT_EQ(LCDWrite(second, 0, 1, "new"), 0);
        EXPECT_EQ(shelf.line(periphtables::k16x2, 1), "newe one        ");
        shelf.bus().powerCycle(c.address);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // the check is due
        ASSERT_EQ(LCDWrite(second, 15, 1, "!"), 0) << getLastError();
        EXPECT_EQ(shelf.line(periphtables::k16x2, 0), c.afterPowerCycle);
        EXPECT_EQ(shelf.line(periphtables::k16x2, 1).substr(0, 3), "new");
        EXPECT_EQ(shelf.line(periphtables::k16x2, 1)[15], '!');
        EXPECT_EQ(LCDClose(second), 0);
    }
}

TEST(LcdKeys, ThePlatesKeysAsAMaskInTheTablesOrder) {
    Shelf shelf;
    shelf.add("plate", 0x20);
    shelf.add("pcf8574", 0x27);
    const int plate = LCDOpen("1:0x20:plate");
    ASSERT_GE(plate, 0) << getLastError();
    // 0 means that no key is held, which keeps -1 free for a failure.
    EXPECT_EQ(LCDGetKeys(plate), 0);
    // Keys are pressed inside look so that the model changes under the bus's inspect; the 0 is the
    // result look needs.
    shelf.look([](const Hd44780Model &, periphsim::DisplayModel *model) {
        model->keys->setKey(0, true); // select
        model->keys->setKey(3, true); // up
        return 0;
    });
    EXPECT_EQ(LCDGetKeys(plate), LCD_KEY_SELECT | LCD_KEY_UP);
    // The older call reports the same five keys the other way round: a held key clears its bit, so
    // the two held here are taken out of 0x1F.
    EXPECT_EQ(LCD1602GetKey(plate), 0x1F & ~(LCD_KEY_SELECT | LCD_KEY_UP)) << "levels, 0 = pressed";

    const int plain = LCDOpen("1:0x27");
    ASSERT_GE(plain, 0) << getLastError();
    // A display without keys must fail: a 0 would read as "no key held".
    EXPECT_EQ(LCDGetKeys(plain), -1);
    EXPECT_STREQ(getLastError(), "LCD on /dev/i2c-1 at 0x27 (pcf8574) has no keys");
    EXPECT_EQ(LCDClose(plain), 0);
    EXPECT_EQ(LCDClose(plate), 0);
}

// Key reads go on with a bare one-byte read while the pointer rests on
// GPIOA. Another client moves the pointer to each register address in turn,
// in every colour: the read after it still shows the keys held, and the
// one after that costs 2 bytes again.
TEST(LcdKeys, APointerMovedToAnyRegisterIsToldFromGpioA) {
    for (const std::string_view backpack : {"plate", "keys"}) {
        SCOPED_TRACE(backpack);
        Shelf shelf;
        shelf.add(backpack, 0x20);
        const int handle = LCDOpen(backpack == "plate" ? "1:0x20:plate" : "1:0x20:keys");
        ASSERT_GE(handle, 0) << getLastError();
        shelf.look([](const Hd44780Model &, periphsim::DisplayModel *model) {
            model->keys->setKey(0, true);
            model->keys->setKey(3, true);
            return 0;
        });
        constexpr int kHeld = 0x01 | 0x08;
        const auto sample = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(11)); // past the sampler's interval
            return LCDGetKeys(handle);
        };
        const int fd = ::open("/dev/i2c-1", O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ioctl(fd, I2C_SLAVE, 0x20), 0);
        int bare = 0, cases = 0;
        for (int colour = 0; colour < (backpack == "plate" ? 8 : 1); ++colour) {
            ASSERT_EQ(LCDSetColor(handle, colour & 1, (colour >> 1) & 1, (colour >> 2) & 1), 0);
            ASSERT_EQ(sample(), kHeld);
            for (unsigned char reg = 0; reg <= 0x1A; ++reg) {
                SCOPED_TRACE(hex(reg) + " in colour " + std::to_string(colour));
                ASSERT_EQ(::write(fd, &reg, 1), 1);
                EXPECT_EQ(sample(), kHeld);
                const std::uint64_t before = shelf.bytes();
                EXPECT_EQ(sample(), kHeld);
                bare += shelf.bytes() - before == 2;
                ++cases;
            }
        }
        ::close(fd);
        EXPECT_GE(bare, cases / 2) << "reads by 2 bytes while nothing moved the pointer";
        EXPECT_EQ(LCDClose(handle), 0);
    }
}

TEST(LcdCursor, ShownWhereItWasSetAfterWritesAndARecovery) {
    Shelf shelf;
    shelf.add("pcf8574", 0x27);
    const int handle = LCDOpen("1:0x27:pcf8574:20x4");
    ASSERT_GE(handle, 0) << getLastError();
    const auto cursor = [&] {
        return shelf.look([](const Hd44780Model &lcd, auto *) {
            // The HD44780 draws its cursor at the address counter, so the counter tells where the
            // cursor is seen.
            return std::tuple{lcd.cursorShown(), lcd.cursorBlinks(), static_cast<int>(lcd.addressCounter())};
        });
    };
    EXPECT_EQ(cursor(), std::tuple(false, false, 0));
    ASSERT_EQ(LCDSetCursor(handle, 5, 2, LCD_CURSOR_LINE | LCD_CURSOR_BLINK), 0) << getLastError();
    EXPECT_EQ(cursor(), std::tuple(true, true, 0x14 + 5)) << "line 2 of a 20x4 starts at 0x14";
    ASSERT_EQ(LCDWrite(handle, 0, 3, "text elsewhere"), 0);
    EXPECT_EQ(cursor(), std::tuple(true, true, 0x19));
    shelf.bus().setPlugged(0x27, false);
    // Unplugged, the write fails. The next one, after a power cycle, has to notice the reset, set
    // the display up again and restore text and cursor before it returns 0.
    EXPECT_EQ(LCDWrite(handle, 0, 0, "lost"), -1);
    shelf.bus().setPlugged(0x27, true);
    shelf.bus().powerCycle(0x27);
    ASSERT_EQ(LCDWrite(handle, 0, 0, "back"), 0) << getLastError();
    EXPECT_EQ(cursor(), std::tuple(true, true, 0x19)) << "restored by the recovery";
    EXPECT_EQ(shelf.line(geometryNamed("20x4"), 3).substr(0, 14), "text elsewhere");
    ASSERT_EQ(LCDSetCursor(handle, 0, 0, LCD_CURSOR_HIDDEN), 0);
    EXPECT_EQ(std::get<0>(cursor()), false);
    EXPECT_EQ(LCDClose(handle), 0);
}

TEST(LcdOpen, AutoFindsEachBackpackWhereverItsJumpersPutIt) {
    char description[64];
    {
        // In a block of its own, so that this bus is gone before the second Shelf makes another
        // /dev/i2c-1.
        Shelf shelf;
        shelf.add("keys", 0x20); // an MCP23017 that "1" must not take
        shelf.add("pcf8574", 0x3A);
        const int plain = LCDOpen("1");
        ASSERT_GE(plain, 0) << getLastError();
        ASSERT_EQ(LCDDescribe(plain, description, sizeof description), 0) << getLastError();
        // The parts left out of "1" come back filled in: the address and backpack found, and 16x2
        // and a00 as defaults.
        EXPECT_STREQ(description, "1:0x3A:pcf8574:16x2:a00");
        EXPECT_EQ(LCDClose(plain), 0);
    }
    Shelf shelf;
    // Added before 0x20 on purpose: the search must go by address, not by the order of attaching.
    // It also makes 0x21 index 0 in the look-up of its line below.
    shelf.add("mcp23008", 0x21);
    shelf.add("mcp23008", 0x20);
    const int only = LCDOpen("1"); // an MCP23008 is only ever the mcp23008 backpack
    ASSERT_GE(only, 0) << getLastError();
    ASSERT_EQ(LCDDescribe(only, description, sizeof description), 0);
    EXPECT_STREQ(description, "1:0x20:mcp23008:16x2:a00");
    EXPECT_EQ(LCDClose(only), 0);
    const int mcp = LCDOpen("1:auto:mcp23008:8x2:raw");
    ASSERT_GE(mcp, 0) << getLastError();
    ASSERT_EQ(LCDDescribe(mcp, description, sizeof description), 0);
    // 0x20, set up by the open before, now holds its register pointer and
    // reads like a chip without registers; 0x21 still shows its registers.
    EXPECT_STREQ(description, "1:0x21:mcp23008:8x2:raw");
    ASSERT_EQ(LCDWrite(mcp, 0, 1, "on 0x21"), 0);
    // "on 0x21" has 7 characters, so one blank fills the line of 8.
    EXPECT_EQ(shelf.line(geometryNamed("8x2"), 1, 0), "on 0x21 ");
    const int again = LCDOpen("1:0x20:mcp23008:8x2");
    ASSERT_GE(again, 0) << getLastError();
    EXPECT_EQ(LCDClose(again), 0);
    EXPECT_EQ(LCDDescribe(mcp, description, 10), -1);
    // "1:0x21:mcp23008:8x2:raw" has 23 characters, and the terminating null makes 24.
    EXPECT_STREQ(getLastError(), "LCD description buffer of 10 bytes is too small: it needs 24");
    EXPECT_EQ(LCDClose(mcp), 0);
}

TEST(LcdOpen, AutoPrefersAChipThatShowsTheBackpacksRegisters) {
    Shelf shelf;
    shelf.add("pcf8574", 0x20); // no registers: it could be an MCP a program set up
    shelf.add("mcp23008", 0x23);
    const int mcp = LCDOpen("1:auto:mcp23008");
    ASSERT_GE(mcp, 0) << getLastError();
    char description[64];
    ASSERT_EQ(LCDDescribe(mcp, description, sizeof description), 0);
    EXPECT_STREQ(description, "1:0x23:mcp23008:16x2:a00") << "not the PCF8574 at 0x20, which comes first";
    EXPECT_EQ(LCDClose(mcp), 0);
}

TEST(LcdOpen, AnMcp23017AloneMustBeNamed) {
    Shelf shelf;
    shelf.add("plate", 0x20);
    EXPECT_EQ(LCDOpen("1"), -1);
    EXPECT_EQ(std::string(getLastError()), "LCD on /dev/i2c-1: 0x20 answers as MCP23017, whose backpack the bus cannot "
                                           "tell; name the backpack that is there (" +
                                               periphtables::backpackNames() + ")");
    const int plate = LCDOpen("1:auto:plate");
    ASSERT_GE(plate, 0) << getLastError();
    EXPECT_EQ(LCDClose(plate), 0);
}

TEST(LcdOpen, BothApisShareOneDisplayAndOneCopy) {
    Shelf shelf;
    shelf.add("pcf8574", 0x27);
    const int modern = LCDOpen("1:0x27:pcf8574:16x2");
    ASSERT_GE(modern, 0) << getLastError();
    const int legacy = LCD1602Init(kBus);
    ASSERT_GE(legacy, 0) << getLastError();
    ASSERT_EQ(LCDWrite(modern, 0, 0, "°C"), 0);
    // Written through the other handle at column 4, which must leave the two cells of the first
    // write as they are.
    ASSERT_EQ(LCD1602KeyDispStr(legacy, 4, 0, "bytes"), 0);
    // The literal is split after \xDF because a hex escape takes as many hex digits as follow, and
    // 'C' is one. The degree sign is a single cell, so "C" stands in column 1 and "bytes" in
    // column 4.
    EXPECT_EQ(shelf.line(periphtables::k16x2, 0), std::string("\xDF") + "C  bytes       ");
    // The display has one copy of its text with one geometry, so a second open must agree with the
    // first.
    EXPECT_EQ(LCDOpen("1:0x27:pcf8574:20x4"), -1) << "another geometry than it is open as";
    EXPECT_STREQ(getLastError(), "LCD on /dev/i2c-1 at 0x27: open already as 1:0x27:pcf8574:16x2:a00");
    // Closed crosswise on purpose: the older call ends the newer handle, and LCDClose the older
    // one.
    EXPECT_EQ(LCD1602DeInit(modern), 0) << "the handles are one table";
    EXPECT_EQ(LCDClose(legacy), 0);
}

TEST(LcdOpen, ThreadsOpeningOneDisplayTogetherGetOneDisplay) {
    Shelf shelf;
    shelf.add("pcf8574", 0x27);
    shelf.add("plate", 0x20);
    // Each thread writes its own element and the joins come before the reads, so the array needs
    // no lock.
    std::array<int, 6> handles{};
    std::vector<std::thread> openers;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // Most on the PCF8574, two on the plate of the same bus.
        openers.emplace_back([&, i] { handles[i] = LCDOpen(i % 3 == 2 ? "1:0x20:plate" : "1:0x27:pcf8574:16x2"); });
    }
    for (std::thread &opener : openers) {
        opener.join();
    }
    std::set<int> distinct(handles.begin(), handles.end());
    EXPECT_EQ(distinct.size(), handles.size()) << "a handle each";
    EXPECT_EQ(distinct.count(-1), 0u) << getLastError();
    // One copy for the four on the PCF8574: their texts add up on its glass.
    const char *const texts[] = {"a", "b", "", "c", "d", ""};
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // The empty texts at 2 and 5 belong to the plate's handles, as 2 % 3 and 5 % 3 are both 2.
        // The other four write at their own index, which leaves column 2 blank in "ab cd".
        if (*texts[i] != '\0') {
            ASSERT_EQ(LCDWrite(handles[i], static_cast<int>(i), 0, texts[i]), 0) << getLastError();
        }
    }
    EXPECT_EQ(shelf.line(periphtables::k16x2, 0), "ab cd           ");
    for (const int handle : handles) {
        EXPECT_EQ(LCDClose(handle), 0);
    }
}

// Each bad input returns -1 with its own message and leaves the display and
// its copy as they were.
TEST(LcdOpen, BadInputGetsItsOwnMessageAndChangesNothing) {
    Shelf shelf;
    shelf.add("pcf8574", 0x27);
    const int handle = LCDOpen("1:0x27:pcf8574:16x2");
    ASSERT_GE(handle, 0) << getLastError();
    ASSERT_EQ(LCDWrite(handle, 0, 0, "keep me"), 0);
    const std::uint64_t before = shelf.bytes();
    struct Case {
        const char *what;
        std::function<int()> call;
        std::string message;
    };
    const Case cases[] = {
        {"40x4", [] { return LCDOpen("1:0x27:pcf8574:40x4"); },
         "LCD description '1:0x27:pcf8574:40x4': unsupported geometry '40x4'"},
        {"0x80", [] { return LCDOpen("1:0x80"); }, "LCD description '1:0x80': address '0x80' is not a 7-bit I2C address"},
        {"bus -1", [] { return LCDOpen("-1"); }, "LCD description '-1': "},
        {"unknown option", [] { return LCDOpen("1:0x27:pcf8574:16x2:bold"); },
         "LCD description '1:0x27:pcf8574:16x2:bold': unknown option 'bold' (" + std::string(periphtables::kOptionNames) + ")"},
        {"unknown backpack", [] { return LCDOpen("1:0x27:pcf8575"); },
         "LCD description '1:0x27:pcf8575': unknown backpack 'pcf8575' (" + periphtables::backpackNames() + ")"},
        {"contrast on an HD44780", [] { return LCDOpen("1:0x27:pcf8574:16x2:contrast=3"); },
         "LCD description '1:0x27:pcf8574:16x2:contrast=3': option 'contrast=' is for a display whose controller sets "
         "its contrast, named as such (st7032i, us2066)"},
        {"contrast out of range", [] { return LCDOpen("1:0x3e:st7032i:16x2:contrast=64"); },
         "LCD description '1:0x3e:st7032i:16x2:contrast=64': contrast '64' is not a whole number from 0 to 63"},
        {"null description", [] { return LCDOpen(nullptr); }, "LCD description is null"},
        {"hex digits written as decimal", [] { return LCDOpen("1:27"); },
         "LCD on /dev/i2c-1: no display answers at 0x1B: check its wiring and address (periph-probe shows what "
         "answers); did you mean 0x27?"},
        {"line 2", [&] { return LCDWrite(handle, 0, 2, "x"); }, "LCD line 2 out of range (0 or 1)"},
        {"column 16", [&] { return LCDWrite(handle, 16, 0, "x"); }, "LCD column 16 out of range (0 to 15)"},
        {"null text", [&] { return LCDWrite(handle, 0, 0, nullptr); }, "LCD text for line 0 is null"},
        {"cursor off the glass", [&] { return LCDSetCursor(handle, 0, 2, LCD_CURSOR_LINE); },
         "LCD line 2 out of range (0 or 1)"},
        {"cursor mode", [&] { return LCDSetCursor(handle, 0, 0, 4); }, "LCD cursor mode 4 unknown"},
        {"colour 2", [&] { return LCDSetColor(handle, 0, 2, 0); },
         "LCD colour: green is 2; each of red, green and blue is 0 or 1"},
        {"keys", [&] { return LCDGetKeys(handle); }, "LCD on /dev/i2c-1 at 0x27 (pcf8574) has no keys"},
        {"unknown handle", [] { return LCDWrite(7, 0, 0, "x"); }, "Unknown LCD handle 7"},
        {"describe into null", [&] { return LCDDescribe(handle, nullptr, 8); }, "LCD description buffer is null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), -1);
        EXPECT_TRUE(std::string(getLastError()).starts_with(c.message)) << getLastError();
    }
    EXPECT_EQ(shelf.bytes(), before) << "nothing reached the bus";
    EXPECT_EQ(shelf.line(periphtables::k16x2, 0), "keep me         ");
    EXPECT_EQ(LCDClose(handle), 0);
}

} // namespace

namespace {

// A failure that a system call caused leaves that call's errno, the number
// the message quotes, whatever the library did after it. (A missing bus,
// ENOENT, is the Python tests': umockdev's preload library keeps a stale
// entry in this process after an open of a node its test bed lacks.)
TEST(LcdErrno, IsTheFailedSystemCallsAsTheMessageQuotesIt) {
    Shelf shelf;
    shelf.add("pcf8574", 0x27);
    errno = 0;
    EXPECT_EQ(LCDOpen("1:0x25:pcf8574"), -1);
    // Controllers report a missing acknowledge as one or the other, so both are accepted.
    EXPECT_TRUE(errno == ENXIO || errno == EREMOTEIO) << getLastError() << ": the NACK's errno, not " << errno;
    const int handle = LCDOpen("1:0x27:pcf8574:16x2");
    ASSERT_GE(handle, 0) << getLastError();
    shelf.bus().setPlugged(0x27, false);
    // Cleared first, so that a value left by an earlier call cannot pass for this failure's.
    errno = 0;
    EXPECT_EQ(LCDWrite(handle, 0, 0, "gone"), -1);
    const std::string message = getLastError();
    EXPECT_NE(errno, 0);
    char quoted[16];
    // The message ends with the number in brackets; EREMOTEIO, for one, is 121 on Linux and gives
    // "(121)".
    std::snprintf(quoted, sizeof quoted, "(%d)", errno);
    EXPECT_TRUE(message.ends_with(quoted)) << message << " against errno " << errno;
    shelf.bus().setPlugged(0x27, true);
    EXPECT_EQ(LCDClose(handle), 0);
}

} // namespace

namespace {

// A backpack named in full is checked against what the chip shows, by one
// read: a wrong name fails before anything is written.
TEST(LcdOpen, ABackpackNamedWronglyFailsBeforeAnythingIsWritten) {
    Shelf shelf;
    const int pcf = shelf.add("pcf8574", 0x27), mcp23008 = shelf.add("mcp23008", 0x21),
              mcp23017 = shelf.add("keys", 0x20);
    const std::string powerUp =
        "answers as a chip with no registers and every pin high (a PCF8574 as it powers up), which is not a ";
    // The backpacks the table has on the chip that answers.
    const auto on = [](periphtables::ExpanderChip chip) {
        return "; name the backpack that is there (" + periphtables::backpackNamesOn(chip) + ")";
    };
    using periphtables::ExpanderChip;
    // Reads only: a short run of 8 bytes, which shows a chip without
    // registers (every pin high), or else the whole run of 44 after it.
    constexpr std::uint64_t kRun = 1 + 44, kShortRun = 1 + 8;
    const struct {
        const char *description;
        int index;
        std::string message;
        std::uint64_t bytes;
    } cases[] = {
        {"1:0x27:mcp23008", pcf, "0x27 " + powerUp + "mcp23008 backpack" + on(ExpanderChip::Pcf8574), kShortRun},
        {"1:0x27:plate:16x2", pcf, "0x27 " + powerUp + "plate backpack" + on(ExpanderChip::Pcf8574), kShortRun},
        {"1:0x21:pcf8574", mcp23008,
         "0x21 answers as MCP23008, which is not a pcf8574 backpack" + on(ExpanderChip::Mcp23008), kShortRun + kRun},
        {"1:0x20:mcp23008", mcp23017,
         "0x20 answers as MCP23017, which is not a mcp23008 backpack" + on(ExpanderChip::Mcp23017), kShortRun + kRun},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.description);
        const std::uint64_t before = shelf.bytes(c.index);
        EXPECT_EQ(LCDOpen(c.description), -1);
        EXPECT_EQ(getLastError(), "LCD on /dev/i2c-1: " + c.message);
        EXPECT_EQ(shelf.bytes(c.index) - before, c.bytes) << "reads only, nothing written";
    }
    // Set up by the library, an MCP holds its register pointer and reads
    // like a PCF8574, but never with every pin high: named rightly, it opens
    // again, the plate with its backlight dark and its keys read too.
    for (const char *description : {"1:0x21:mcp23008", "1:0x20:keys"}) {
        SCOPED_TRACE(description);
        for (int round = 0; round < 2; ++round) {
            const int handle = LCDOpen(description);
            ASSERT_GE(handle, 0) << getLastError();
            EXPECT_EQ(LCDSetColor(handle, 0, 0, 0), 0);
            LCDGetKeys(handle);
            EXPECT_EQ(LCDClose(handle), 0);
        }
    }
}

TEST(LcdOpen, ADarkPlateThatReadItsKeysOpensAgainByItsName) {
    Shelf shelf;
    const int plate = shelf.add("plate", 0x20);
    // The second open is the one under test. The first leaves the plate with its backlight off and
    // its keys just read, and the name must still be accepted.
    for (int round = 0; round < 2; ++round) {
        const int handle = LCDOpen("1:0x20:plate:16x2");
        ASSERT_GE(handle, 0) << getLastError();
        EXPECT_EQ(LCDSetColor(handle, 0, 0, 0), 0);
        EXPECT_EQ(LCDGetKeys(handle), 0) << "no key held";
        EXPECT_EQ(LCDClose(handle), 0);
    }
    (void)plate;
}

} // namespace

namespace {

// A user who may not open the bus node is told what to do about it. The
// test bed is root's alone, so a child that gives up root meets EACCES.
TEST(LcdOpen, NoPermissionOnTheBusNamesTheGroupAndTheCommand) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to become another user";
    }
    Shelf shelf;
    shelf.add("pcf8574", 0x27);
    // Carries the child's result back, since a gtest failure recorded in the child would stay in
    // the child's memory.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has a copy of the Shelf but not its bus's worker thread. It leaves by _exit on
    // both paths, so that neither the Shelf's destructor nor the rest of the test run happens
    // twice.
    if (child == 0) {
        ::close(pipe[0]);
        const gid_t none[] = {65534};
        // Groups go first and the user last: once the user is no longer root, the process may not
        // change its groups. Replacing the supplementary groups matters too, as one of root's
        // could still open the node.
        if (::setgroups(1, none) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        errno = 0;
        const int handle = LCDOpen("1:0x27:pcf8574:16x2");
        char report[300];
        // Sends the handle, errno and the message as one line of text, so a single comparison in
        // the parent checks all three.
        const int length = std::snprintf(report, sizeof report, "%d %d %s", handle, errno, getLastError());
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], report, static_cast<std::size_t>(length));
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[300];
    // Reads until the end of the pipe, which comes when the child exits because the parent has
    // closed its own writing end. Waiting for the child comes after, so it cannot be stuck on a
    // full pipe meanwhile.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit status 2 means the child could not give up root, in which case its report would prove
    // nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The report starts with "-1 13 " on Linux, where EACCES is 13: errno must survive until the
    // caller reads it, even though the message was formatted in between.
    EXPECT_EQ(report, "-1 " + std::to_string(EACCES) +
                          " LCD: no permission to open /dev/i2c-1: add yourself to group i2c (sudo usermod -aG i2c "
                          "$USER, then log in again) or run as root");
}

} // namespace

namespace {

// Clocks one instruction into a plain display's controller as another
// program on the bus would (P0 RS, P2 E, P3 backlight, P4..P7 D4..D7).
void strayInstruction(std::uint16_t address, std::uint8_t instruction) {
    const int fd = ::open("/dev/i2c-1", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ioctl(fd, I2C_SLAVE, address), 0);
    const auto high = static_cast<std::uint8_t>(instruction & 0xF0), low = static_cast<std::uint8_t>(instruction << 4);
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(high | 0x0C), static_cast<std::uint8_t>(high | 0x08),
                                  static_cast<std::uint8_t>(low | 0x0C), static_cast<std::uint8_t>(low | 0x08)};
    ASSERT_EQ(::write(fd, bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
    ::close(fd);
}

// Waits, making no call, until `right` holds or `limit` has passed.
bool cameBackWithin(std::chrono::milliseconds limit, const std::function<bool()> &right) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!right()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A program that shows a status and makes no more calls: with "keep" the
// library's thread mends a power cycle (what the check sees) and a stray
// shift (what only the scrub mends) by itself, within their bounds; the
// same display opened without it stays as the fault left it.
TEST(LcdKeep, AnIdleProgramsDisplayComesBackByItself) {
    Shelf shelf;
    const int kept = shelf.add("pcf8574", 0x27), idle = shelf.add("pcf8574", 0x26), keptMcp = shelf.add("mcp23008", 0x20);
    const int handles[] = {LCDOpen("1:0x27:pcf8574:16x2:keep"), LCDOpen("1:0x26:pcf8574:16x2"),
                           LCDOpen("1:0x20:mcp23008:16x2:scrub=1000:keep")};
    for (const int handle : handles) {
        ASSERT_GE(handle, 0) << getLastError();
        ASSERT_EQ(LCDWrite(handle, 0, 0, "status: ok"), 0) << getLastError();
    }
    const auto shows = [&](int display) { return shelf.line(periphtables::k16x2, 0, display) == "status: ok      "; };
    char description[64];
    ASSERT_EQ(LCDDescribe(handles[2], description, sizeof description), 0);
    EXPECT_STREQ(description, "1:0x20:mcp23008:16x2:a00:scrub=1000:keep");

    for (const std::uint16_t address : {0x27, 0x26, 0x20}) {
        shelf.bus().powerCycle(address);
    }
    // Bounds with room for a loaded machine; the sweep holds the exact ones.
    EXPECT_TRUE(cameBackWithin(std::chrono::milliseconds(3000), [&] { return shows(kept) && shows(keptMcp); }));
    EXPECT_FALSE(shows(idle)) << "no call, no keeper: nothing checks it";

    // Shift the display left, once the bring-back is over (its return home
    // would undo the shift at once). The keeper may be in the midst of a
    // check, whose sequence the stray transfer then breaks and absorbs, or
    // of a slice that mends it at once: another one is sent, a little later,
    // until one shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const periphsim::Micros strayFrom = shelf.now();
    for (int tries = 0; tries < 20 && shows(kept); ++tries) {
        if (tries > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        strayInstruction(0x27, 0x18);
    }
    shelf.faultBetween(strayFrom, shelf.now() + 50'000);
    ASSERT_FALSE(shows(kept));
    EXPECT_TRUE(cameBackWithin(std::chrono::milliseconds(4000), [&] { return shows(kept); }));
    for (const int handle : handles) {
        EXPECT_EQ(LCDClose(handle), 0);
    }
}

// A child that waits until its parent closes the write end of `gate` (the
// parent's read end is closed at once), then exits with what `body` returns.
pid_t forkWaitingForTheParent(int gate[2], unsigned alarmSeconds, const std::function<int()> &body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(gate[1]);
        ::alarm(alarmSeconds); // a lock left held would hang it
        char done = 0;
        [[maybe_unused]] const ssize_t got = ::read(gate[0], &done, 1); // the parent has closed
        ::_exit(body());
    }
    ::close(gate[0]);
    return child;
}

// The parent drives the display after the fork and closes it; the child's
// copy of the pins and of the controller's counter is then stale. Its write
// goes on where its own last one ended, which would skip the set-address.
TEST(LcdFork, AChildTakesOverADisplayItsParentDroveSinceTheFork) {
    if (std::getenv("PERIPH_EMULATED") != nullptr) {
        GTEST_SKIP() << "qemu-user aborts a forked child of a threaded process";
    }
    Shelf shelf;
    shelf.add("pcf8574", 0x27);
    const int handle = LCDOpen("1:0x27:pcf8574:16x2");
    ASSERT_GE(handle, 0) << getLastError();
    ASSERT_EQ(LCDWrite(handle, 0, 1, "ab"), 0) << getLastError();
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = forkWaitingForTheParent(pipe, 5, [&] { return LCDWrite(handle, 2, 1, "cd") == 0 ? 0 : 1; });
    ASSERT_GE(child, 0);
    ASSERT_EQ(LCDWrite(handle, 0, 0, "zz"), 0) << getLastError();
    ASSERT_EQ(LCDClose(handle), 0);
    ::close(pipe[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(shelf.line(periphtables::k16x2, 0), std::string(16, ' ')) << "the child's own copy is what shows";
    EXPECT_EQ(shelf.line(periphtables::k16x2, 1), "abcd            ");
}

// A kept display across fork: a child forked while the keeper may be
// mid-transfer finds no lock held and its inherited handle works; a child
// that goes on once its parent closed (a program that made itself a
// daemon) has its first call start a keeper of its own, which mends what
// the child shows.
TEST(LcdKeep, AForkedChildsInheritedHandleWorksAndKeepsTheDisplay) {
    if (std::getenv("PERIPH_EMULATED") != nullptr) {
        GTEST_SKIP() << "qemu-user aborts a forked child of a threaded process that starts a thread";
    }
    Shelf shelf;
    shelf.add("pcf8574", 0x27);
    const int handle = LCDOpen("1:0x27:pcf8574:16x2:scrub=500:keep");
    ASSERT_GE(handle, 0) << getLastError();
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(5); // a lock left held would hang it
            char description[64];
            ::_exit(LCDDescribe(handle, description, sizeof description) == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": " << status;
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 10));
    }
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = forkWaitingForTheParent(pipe, 15, [&] {
        const bool wrote = LCDWrite(handle, 0, 1, "daemon") == 0;
        ::sleep(5); // the child's own keeper, and no call
        return wrote ? 0 : 1;
    });
    ASSERT_GE(child, 0);
    ASSERT_EQ(LCDClose(handle), 0);
    ::close(pipe[1]);
    ASSERT_TRUE(cameBackWithin(std::chrono::milliseconds(1000),
                               [&] { return shelf.line(periphtables::k16x2, 1) == "daemon          "; }));
    shelf.bus().powerCycle(0x27);
    EXPECT_TRUE(cameBackWithin(std::chrono::milliseconds(3000),
                               [&] { return shelf.line(periphtables::k16x2, 1) == "daemon          "; }));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace

namespace {

// What a child process makes of LCDOpen: "HANDLE ERRNO MESSAGE".
std::string openIn(pid_t child, int pipe[2], const std::function<std::string()> &inChild) {
    if (child == 0) {
        ::close(pipe[0]);
        ::alarm(5); // an open that waited would hang here
        const std::string report = inChild();
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[400];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return report;
}

std::string opened(const char *description) {
    errno = 0;
    const int handle = LCDOpen(description);
    return std::to_string(handle >= 0 ? 0 : handle) + " " + std::to_string(errno) + " " + getLastError();
}

// The lock is the bus node's: a forked child that opens the display its
// parent holds competes for it (it is refused at once, naming the parent)
// while the handle it inherited works on; a user who may open the bus and
// nothing more is refused as well, the holder unnamed (another user's
// descriptors are not for it to read), and takes the display once the
// holder closed it.
TEST(LcdLock, ChildrenAndOtherUsersCompeteForTheNodesLock) {
    Shelf shelf;
    shelf.add("pcf8574", 0x27);
    const char *kDescription = "1:0x27:pcf8574:16x2";
    const std::string inUse = "LCD on /dev/i2c-1: the display at 0x27 is in use by ";
    const std::string oneProcess = " (one process at a time drives a display)";
    const bool root = ::geteuid() == 0;
    // Another user's process, started before the display is open (so it
    // inherits nothing of it), with the node open to everyone as a group
    // i2c member finds it; umockdev serves the node over a socket of the
    // test bed's.
    int toOther[2], fromOther[2];
    ASSERT_EQ(::pipe(toOther), 0);
    ASSERT_EQ(::pipe(fromOther), 0);
    pid_t other = -1;
    if (root) {
        const int node = ::open("/dev/i2c-1", O_RDWR | O_CLOEXEC);
        ASSERT_GE(node, 0);
        char pty[64] = "";
        ASSERT_GT(::readlink(("/proc/self/fd/" + std::to_string(node)).c_str(), pty, sizeof pty - 1), 0);
        ::close(node);
        ASSERT_EQ(::chmod(pty, 0666), 0) << pty;
        ASSERT_EQ(::chmod(shelf.testbed().rootDir().c_str(), 0755), 0);
        ASSERT_EQ(::chmod((shelf.testbed().rootDir() + "/ioctl/dev/i2c-1").c_str(), 0777), 0);
        other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            ::alarm(5); // an open that waited would hang here
            const gid_t none[] = {65534};
            if (::setgroups(1, none) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(2);
            }
            char step = 0;
            [[maybe_unused]] ssize_t done = ::read(toOther[0], &step, 1); // the display is open
            const std::string refused = opened(kDescription) + "|";
            done = ::write(fromOther[1], refused.data(), refused.size());
            done = ::read(toOther[0], &step, 1); // and closed
            const std::string taken = opened(kDescription);
            done = ::write(fromOther[1], taken.data(), taken.size());
            ::_exit(0);
        }
    }
    ::close(toOther[0]);
    ::close(fromOther[1]);

    const int handle = LCDOpen(kDescription);
    ASSERT_GE(handle, 0) << getLastError();
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const std::string child = openIn(::fork(), pipe, [&] {
        const std::string report = opened(kDescription);
        return report + "|" + std::to_string(LCDWrite(handle, 0, 1, "from the child"));
    });
    EXPECT_EQ(child, "-1 " + std::to_string(EWOULDBLOCK) + " " + inUse + "process " + std::to_string(::getpid()) +
                         oneProcess + "|0");
    EXPECT_EQ(shelf.line(periphtables::k16x2, 1), "from the child  ");
    if (!root) {
        EXPECT_EQ(LCDClose(handle), 0);
        GTEST_SKIP() << "the other user's case needs root, to become that user";
    }
    std::string report;
    char buffer[400];
    ASSERT_EQ(::write(toOther[1], "o", 1), 1);
    while (report.find('|') == std::string::npos) {
        const ssize_t got = ::read(fromOther[0], buffer, sizeof buffer);
        ASSERT_GT(got, 0) << report;
        report.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(LCDClose(handle), 0);
    ASSERT_EQ(::write(toOther[1], "c", 1), 1);
    ::close(toOther[1]);
    for (ssize_t got; (got = ::read(fromOther[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fromOther[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(report, "-1 " + std::to_string(EWOULDBLOCK) + " " + inUse + "another process" + oneProcess + "|0 0 ");
}

} // namespace
