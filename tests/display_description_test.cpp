// SPDX-License-Identifier: MIT
// Display descriptions: what each part may be, and the message for one
// that is not.
#include <gtest/gtest.h>

#include <string>

#include "display/display_description.h"

namespace {

using periph::DisplayDescription;

// Every row is parsed and compared field by field, with sentinels standing for parts left out: -1
// for the address, nullptr for the backpack and geometry.
TEST(DisplayDescription, ReadsEveryPartItIsGiven) {
    // The rows fill these members by position, so a new field belongs at the end with a default.
    // Rows that stop after raw expect a 2000 ms scrub and both keep flags off.
    struct Case {
        const char *text;
        int bus;
        int address; // -1: to be found
        const char *backpack, *geometry;
        // halves needs its own flag because the geometry's name is 16x1 with or without it, so
        // comparing names could not tell the two apart.
        bool halves, raw;
        long scrub = 2000; // ms
        bool keep = false;
        bool keepGlass = false;
    };
    // Empty parts count as left out: "0:::16x1:halves" is bus 0, no address, no backpack, geometry
    // 16x1, then the option. In "1::::KEEP:Scrub=3600000" the four colons skip address, backpack
    // and geometry, and the period is the largest accepted.
    const Case cases[] = {
        {"1", 1, -1, nullptr, nullptr, false, false},
        {"1:0x27", 1, 0x27, nullptr, nullptr, false, false},
        {"1:0x3f:pcf8574:20x4", 1, 0x3F, "pcf8574", "20x4", false, false},
        {"1:0x20:plate", 1, 0x20, "plate", nullptr, false, false},
        {"1:auto:mcp23008:16x2", 1, -1, "mcp23008", "16x2", false, false},
        {"0:::16x1:halves", 0, -1, nullptr, "16x1", true, false},
        {"3:0x27:pcf8574:16x1", 3, 0x27, "pcf8574", "16x1", false, false},
        {"2:0x20:keys:16x2:raw", 2, 0x20, "keys", "16x2", false, true},
        // Decimal addresses, and names in any case.
        {"1:39", 1, 0x27, nullptr, nullptr, false, false},
        {"1:0x3f:PCF8574:20X4", 1, 0x3F, "pcf8574", "20x4", false, false},
        {"1:32:Plate:16x1:Halves:RAW", 1, 0x20, "plate", "16x1", true, true},
        // The scrub's period and the keeper, after the parts or in place of them.
        {"1:0x27:pcf8574:16x2:scrub=500:keep", 1, 0x27, "pcf8574", "16x2", false, false, 500, true},
        {"1::::KEEP:Scrub=3600000", 1, -1, nullptr, nullptr, false, false, 3'600'000, true},
        {"1:0x27:pcf8574:20x4:raw:scrub=10000", 1, 0x27, "pcf8574", "20x4", false, true, 10'000, false},
        {"1::::NoClear", 1, -1, nullptr, nullptr, false, false, 2000, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as an empty string, so printing it when the parse fails is defined whatever the
        // parser wrote.
        char error[256] = "";
        const std::optional<DisplayDescription> parsed = periph::parseDisplayDescription(c.text, error);
        // The lines below dereference the result, so a failed parse has to stop here; that ends
        // the whole test, and later rows do not run.
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(parsed->bus, c.bus);
        // An address left out and one given as "auto" both parse to an empty optional, which
        // becomes -1 here.
        EXPECT_EQ(parsed->address ? *parsed->address : -1, c.address);
        // Null on either side is turned into "" first, since a std::string must not be built from
        // or compared with a null pointer.
        EXPECT_EQ(parsed->backpack ? std::string(parsed->backpack->name) : "", c.backpack ? c.backpack : "");
        EXPECT_EQ(parsed->geometry ? std::string(parsed->geometry->name) : "", c.geometry ? c.geometry : "");
        // The null check comes first: "1:0x27" has no geometry and must give false without a
        // dereference.
        EXPECT_EQ(parsed->geometry != nullptr && parsed->geometry->halves, c.halves);
        EXPECT_EQ(parsed->text == DisplayDescription::Text::Raw, c.raw);
        EXPECT_EQ(parsed->scrubPeriod.count(), c.scrub);
        EXPECT_EQ(parsed->keep, c.keep);
        EXPECT_EQ(parsed->keepGlass, c.keepGlass);
    }
}

TEST(DisplayDescription, NamesThePartThatIsWrongAndWhatIsAccepted) {
    // A number without 0x is decimal: 27 is 0x1B, outside the pcf8574's ranges, but its digits
    // read as hex give 0x27, which fits, hence the hint. 62 is 0x3E, and 0x62 does not fit an
    // mcp23008 either, so no hint. Backpack and option names come from the tables, while the
    // geometry list is spelled out and must be edited when a geometry is added.
    const std::pair<const char *, std::string> cases[] = {
        {"", "bus '' is not an I2C bus number (0 or more, as in /dev/i2c-1)"},
        {"-1", "bus '-1' is not an I2C bus number (0 or more, as in /dev/i2c-1)"},
        {"1x", "bus '1x' is not an I2C bus number (0 or more, as in /dev/i2c-1)"},
        {"1:0x80", "address '0x80' is not a 7-bit I2C address (0x03 to 0x77, 3 to 119 in decimal, or auto)"},
        {"1:120", "address '120' is not a 7-bit I2C address (0x03 to 0x77, 3 to 119 in decimal, or auto)"},
        {"1:0x", "address '0x' is not a 7-bit I2C address (0x03 to 0x77, 3 to 119 in decimal, or auto)"},
        {"1:0x50:pcf8574", "a pcf8574 backpack does not answer at 0x50 (0x20 to 0x27, 0x38 to 0x3F)"},
        {"1:0x27:pcf8575", "unknown backpack 'pcf8575' (" + periphtables::backpackNames() + ")"},
        // Hex digits written without their 0x, where they make a backpack's address.
        {"1:27:pcf8574", "a pcf8574 backpack does not answer at 0x1B (0x20 to 0x27, 0x38 to 0x3F); did you mean 0x27?"},
        {"1:20:plate", "a plate backpack does not answer at 0x14 (0x20 to 0x27); did you mean 0x20?"},
        {"1:62:mcp23008", "a mcp23008 backpack does not answer at 0x3E (0x20 to 0x27)"},
        {"1:0x27:pcf8574:40x4", "unsupported geometry '40x4' (8x1, 16x1, 8x2, 16x2, 20x2, 24x2, 40x2, 16x4, 20x4); "
                                "a 40x4 has two controllers, which no backpack drives"},
        {"1:0x27:pcf8574:16x3", "unsupported geometry '16x3' (8x1, 16x1, 8x2, 16x2, 20x2, 24x2, 40x2, 16x4, 20x4)"},
        {"1:0x27:pcf8574:16x2:bold", "unknown option 'bold' (" + std::string(periphtables::kOptionNames) + ")"},
        {"1:0x27:pcf8574:16x2:", "unknown option '' (" + std::string(periphtables::kOptionNames) + ")"},
        {"1:0x27:pcf8574:16x2:scrub=", "unknown option 'scrub=' (" + std::string(periphtables::kOptionNames) + ")"},
        {"1::::scrub=499", "scrub period '499' is not a whole number of milliseconds from 500 to 3600000"},
        {"1::::scrub=3600001", "scrub period '3600001' is not a whole number of milliseconds from 500 to 3600000"},
        {"1::::scrub=2s", "scrub period '2s' is not a whole number of milliseconds from 500 to 3600000"},
        {"1::::scrub=-1000", "scrub period '-1000' is not a whole number of milliseconds from 500 to 3600000"},
        {"1::::scrub=99999999999999999999", "scrub period '99999999999999999999' is not a whole number of milliseconds "
                                            "from 500 to 3600000"},
        {"1:0x27:pcf8574:20x4:halves", "option 'halves' is for a 16x1 module wired as 8x2, not 20x4"},
        {"1:0x27:pcf8574::halves", "option 'halves' needs the geometry 16x1"},
        {"1:0x27:pcf8574:16x2:contrast=5", "option 'contrast=' is for a display whose controller sets its contrast, "
                                           "named as such (st7032i, us2066)"},
        {"1::::contrast=5", "option 'contrast=' is for a display whose controller sets its contrast, named as such "
                            "(st7032i, us2066)"},
        {"1:0x3e:st7032i:16x2:contrast=64", "contrast '64' is not a whole number from 0 to 63 (the st7032i's range)"},
        {"1:0x3c:us2066:16x2:contrast=-1", "contrast '-1' is not a whole number from 0 to 255 (the us2066's range)"},
        {"1:0x27:us2066", "a us2066 backpack does not answer at 0x27 (0x3C to 0x3D)"},
        {"1:0x3c:us2066:20x4", "a us2066 drives at most 2 lines, not 20x4"},
    };
    for (const auto &[text, why] : cases) {
        // The comparison below is exact, so the whole message with its terminator has to fit in
        // these 256 bytes.
        char error[256] = "";
        EXPECT_FALSE(periph::parseDisplayDescription(text, error)) << text;
        // The prefix quotes the description as it was given, so "1x" appears twice in its message:
        // once as the description, once as the bus.
        EXPECT_EQ(std::string(error), "LCD description '" + std::string(text) + "': " + why);
    }
}

// Only texts already in the formatter's own spelling can pass: 0x3f and 0x3F parse to the same
// address, yet just one of them can be written back.
TEST(DisplayDescription, TheFullDescriptionReadsBackAsItself) {
    for (const char *text : {"1:0x27:pcf8574:20x4:a00", "0:0x20:plate:16x2:raw", "3:0x3F:pcf8574:16x1:a00:halves",
                             "1:0x20:mcp23008:16x2:a00:scrub=5000:keep"}) {
        // The longest text here has 40 characters, so 64 bytes leave room for it and its
        // terminator.
        char error[256] = "", full[64] = "";
        const std::optional<DisplayDescription> parsed = periph::parseDisplayDescription(text, error);
        ASSERT_TRUE(parsed) << error;
        // The return value is the length without the terminator, 23 for the first text.
        EXPECT_EQ(periph::formatDisplayDescription(*parsed, full), static_cast<int>(std::string(text).size()));
        EXPECT_STREQ(full, text);
    }
}

} // namespace

// A chip found on the bus is taken as its default row: a second row added on
// a chip (another wiring of the PCF8574) leaves that as it was, and a chip
// with no default row (the MCP23017's two wirings) must be named.
TEST(BackpackTable, AChipFoundIsItsDefaultRowWhateverRowsAreAdded) {
    using periphtables::BackpackRow;
    using periphtables::ExpanderChip;
    // Compares addresses, not contents: the lookup has to return the table's own row, the same one
    // that the name finds.
    EXPECT_EQ(periphtables::defaultRowOf(ExpanderChip::Pcf8574), &periphtables::backpackNamed("pcf8574"));
    EXPECT_EQ(periphtables::defaultRowOf(ExpanderChip::Mcp23008), &periphtables::backpackNamed("mcp23008"));
    EXPECT_EQ(periphtables::defaultRowOf(ExpanderChip::Mcp23017), nullptr);
    // A copy, so the changes below leave the shared table as it was.
    BackpackRow second = periphtables::backpackNamed("pcf8574");
    second.name = "pcf8574-other";
    second.chipDefault = false;
    // The non-default row stands first on purpose: a lookup that took the first row of the chip
    // would return it, so the flag and not the position has to decide.
    const BackpackRow extended[] = {second, periphtables::kBackpacks[0], periphtables::kBackpacks[1]};
    // The expected pointer is into this array, whose rows are copies, and not into kBackpacks.
    EXPECT_EQ(periphtables::defaultRowOf(ExpanderChip::Pcf8574, extended), &extended[1]);
}
