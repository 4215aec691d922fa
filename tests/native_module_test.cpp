// SPDX-License-Identifier: MIT
// The modules whose controller speaks I2C itself, through LCDOpen on a test
// bed with their models: each shows its text, glyphs and cursor, and its
// colour or contrast; the RGB modules are found by their backlight chips
// with no read of the controller (which nothing may read); and what a
// character costs on the control byte's link.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "backpacks.h"
#include "display_model.h"
#include "periph.h"
#include "testbed.h"
#include "virtual_i2c_bus.h"

namespace {

constexpr int kBus = 1;

// Modules on /dev/i2c-1 of a fresh test bed; any model's violation (a read
// of a controller that cannot be read among them) fails the test.
class Modules {
public:
    Modules() : bus_(testbed_, kBus) {}
    ~Modules() {
        for (const auto &violation : violations_.all()) {
            ADD_FAILURE() << violation.device << " at " << violation.at << " us: " << violation.what;
        }
    }
    periphsim::DisplayModel &add(const periphtables::BackpackRow &row, std::uint16_t address) {
        models_.push_back(periphsim::makeDisplayModel(row, violations_, std::string(row.name), address));
        bus_.attach(*models_.back().device);
        if (models_.back().companion) {
            bus_.attach(*models_.back().companion);
        }
        return models_.back();
    }
    template <typename Look> auto look(Look look) {
        decltype(look(models_.front())) result{};
        bus_.inspect([&] { result = look(models_.front()); });
        return result;
    }
    std::uint64_t controllerBytes() { return look([](periphsim::DisplayModel &m) { return m.device->busBytes(); }); }

private:
    periphsim::Testbed testbed_;
    periphsim::ViolationLog violations_;
    std::vector<periphsim::DisplayModel> models_;
    periphsim::VirtualI2cBus bus_;
};

std::vector<const periphtables::BackpackRow *> nativeRows() {
    std::vector<const periphtables::BackpackRow *> rows;
    for (const periphtables::BackpackRow &row : periphtables::kBackpacks) {
        if (row.isNative()) {
            rows.push_back(&row);
        }
    }
    return rows;
}

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

class EachModule : public testing::TestWithParam<const periphtables::BackpackRow *> {};

TEST_P(EachModule, ShowsTextGlyphsCursorAndItsColourOrContrast) {
    const periphtables::BackpackRow &row = *GetParam();
    Modules modules;
    const std::uint16_t address = row.addresses.back();
    modules.add(row, address);
    const bool contrast = row.native.contrastMax > 0;
    const int chosen = row.native.contrastMax / 3;
    const std::string description = "1:" + hex(address) + ":" + std::string(row.name) + ":16x2" +
                                    (contrast ? ":contrast=" + std::to_string(chosen) : "");
    const int handle = LCDOpen(description.c_str());
    ASSERT_GE(handle, 0) << description << ": " << getLastError();
    char described[64];
    ASSERT_EQ(LCDDescribe(handle, described, sizeof described), 0) << getLastError();
    EXPECT_EQ(std::string(described), "1:" + hex(address) + ":" + std::string(row.name) + ":16x2:a00" +
                                          (contrast ? ":contrast=" + std::to_string(chosen) : ""));
    const unsigned char bell[8] = {0x04, 0x0E, 0x0E, 0x0E, 0x1F, 0x00, 0x04, 0x00};
    ASSERT_EQ(LCDDefineChar(handle, 1, bell), 0) << getLastError();
    ASSERT_EQ(LCDWrite(handle, 0, 0, "Hello, module"), 0) << getLastError();
    ASSERT_EQ(LCDWrite(handle, 2, 1, "\x09 line two"), 0) << getLastError();
    ASSERT_EQ(LCDSetCursor(handle, 5, 1, LCD_CURSOR_BLINK), 0) << getLastError();
    ASSERT_EQ(LCDSetColor(handle, 1, 0, 1), 0) << getLastError();
    const auto lines = modules.look([](periphsim::DisplayModel &m) {
        return std::vector<std::string>{m.lcd->visibleLine(0), m.lcd->visibleLine(1)};
    });
    EXPECT_EQ(lines[0], "Hello, module   ");
    EXPECT_EQ(lines[1], "  \x09 line two    ") << "code 9 shows glyph 1, as code 1 does";
    EXPECT_TRUE(modules.look([](periphsim::DisplayModel &m) { return m.native->glassDriven() && m.lcd->displayOn(); }));
    for (std::uint8_t r = 0; r < 8; ++r) {
        EXPECT_EQ(modules.look([r](periphsim::DisplayModel &m) { return m.lcd->cgram(static_cast<std::uint8_t>(8 + r)); }),
                  bell[r]);
    }
    const auto cursor = modules.look([](periphsim::DisplayModel &m) { return m.lcd->cursorCell(periphtables::k16x2); });
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(*cursor, (periphsim::CursorCell{1, 5}));
    const auto leds = modules.look([](periphsim::DisplayModel &m) { return m.leds(); });
    if (row.backlight.kind == periphtables::Backlight::Kind::Rgb) {
        EXPECT_EQ(leds, (std::array<bool, 3>{true, false, true})) << "magenta";
        ASSERT_EQ(LCDSetBacklight(handle, 0), 0) << getLastError();
        EXPECT_EQ(modules.look([](periphsim::DisplayModel &m) { return m.leds(); }),
                  (std::array<bool, 3>{false, false, false}));
    }
    const std::optional<int> set = modules.look([](periphsim::DisplayModel &m) { return m.native->contrast(); });
    EXPECT_EQ(set, contrast ? std::optional<int>(chosen) : std::nullopt);
    ASSERT_EQ(LCDSetDisplay(handle, 0), 0) << getLastError();
    EXPECT_FALSE(modules.look([](periphsim::DisplayModel &m) { return m.lcd->displayOn(); }));
    EXPECT_EQ(LCDClose(handle), 0);
}

TEST_P(EachModule, ItsDefaultContrastIsTheRowsAndReopeningWithAnotherIsRefused) {
    const periphtables::BackpackRow &row = *GetParam();
    if (row.native.contrastMax == 0) {
        GTEST_SKIP() << "no contrast setting";
    }
    Modules modules;
    modules.add(row, row.addresses.front());
    const std::string name = "1::" + std::string(row.name);
    const int handle = LCDOpen(name.c_str());
    ASSERT_GE(handle, 0) << getLastError();
    EXPECT_EQ(modules.look([](periphsim::DisplayModel &m) { return m.native->contrast(); }),
              std::optional<int>(row.native.contrastDefault));
    EXPECT_EQ(LCDOpen((name + ":16x2:contrast=1").c_str()), -1);
    EXPECT_NE(std::string(getLastError()).find("open already as"), std::string::npos) << getLastError();
    EXPECT_EQ(LCDClose(handle), 0);
}

std::string rowName(const testing::TestParamInfo<const periphtables::BackpackRow *> &info) {
    std::string name(info.param->name);
    for (char &c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Native, EachModule, testing::ValuesIn(nativeRows()), rowName);

// With no backpack named, the addresses of the common backpack are tried;
// before 0x3E, which a PCF8574A may take, the RGB modules' backlight chips
// are looked for by a write of no bytes, and the controller is never read.
TEST(NativeModule, TheRgbModulesAreFoundByTheirBacklightChips) {
    for (const periphtables::BackpackRow *row : nativeRows()) {
        if (row->native.leds == periphtables::LedDriver::None) {
            continue;
        }
        SCOPED_TRACE(std::string(row->name));
        Modules modules;
        modules.add(*row, 0x3E);
        const int handle = LCDOpen("1");
        ASSERT_GE(handle, 0) << getLastError();
        char described[64];
        ASSERT_EQ(LCDDescribe(handle, described, sizeof described), 0) << getLastError();
        EXPECT_EQ(std::string(described), "1:0x3E:" + std::string(row->name) + ":16x2:a00");
        ASSERT_EQ(LCDWrite(handle, 0, 0, "found"), 0) << getLastError();
        EXPECT_EQ(modules.look([](periphsim::DisplayModel &m) { return m.lcd->visibleLine(0); }), "found           ");
        EXPECT_EQ(LCDClose(handle), 0);
    }
}

// The control byte's link sends a run of text as one transaction: the
// address byte, one control byte and the characters, where the counter is
// already where the run starts (the least any transaction can cost); else
// the set-address instruction with its control byte first, two bytes more.
TEST(NativeModule, TextCostsItsCharactersAndTwoBytesOrFourWhereItMustSetTheAddress) {
    Modules modules;
    modules.add(periphtables::backpackNamed("grove-rgb-v4"), 0x3E);
    const int handle = LCDOpen("1:0x3e:grove-rgb-v4");
    ASSERT_GE(handle, 0) << getLastError();
    const auto cost = [&](int column, int line, const char *text) {
        const std::uint64_t before = modules.controllerBytes();
        EXPECT_EQ(LCDWrite(handle, column, line, text), 0) << getLastError();
        return modules.controllerBytes() - before;
    };
    EXPECT_EQ(cost(0, 0, "0123456789"), 10u + 2u) << "the open's clear left the counter at 0x00";
    EXPECT_EQ(cost(10, 0, "ABCDEF"), 6u + 2u) << "going on where the last write ended";
    EXPECT_EQ(cost(7, 1, "x"), 1u + 4u) << "[0x80 0xC7 0x40 'x'] after the address byte";
    EXPECT_EQ(modules.look([](periphsim::DisplayModel &m) { return m.lcd->visibleLine(0); }), "0123456789ABCDEF");
    EXPECT_EQ(LCDClose(handle), 0);
}

} // namespace
