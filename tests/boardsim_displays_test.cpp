// SPDX-License-Identifier: MIT
// boardsim with the displays of the tables (--display): every backpack and
// geometry filled by the tests' client, the 20x4 status screen and the
// plate menu, read back from the log as JSON.
#include <gtest/gtest.h>

#include "boardsim_run.h"
#include "descriptions.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "backpacks.h"
#include "display_geometries.h"

namespace {

using nlohmann::json;

// What the client's fill writes on each line.
std::string lineText(int line, int columns) {
    std::string text;
    for (int column = 0; column < columns; ++column) {
        text += static_cast<char>('A' + (line * 7 + column) % 26);
    }
    return text;
}

// Lines come out in the log's order, top line first as the tests compare them. A frame without
// "lines" makes at() throw, so callers rule out a null frame first.
std::vector<std::string> linesOf(const json &frame) {
    std::vector<std::string> lines;
    for (const json &line : frame.at("lines")) {
        lines.push_back(logBytes(line));
    }
    return lines;
}

TEST_F(Boardsim, EveryBackpackAndGeometryShowsItsTextInItsCells) {
    // A bus a geometry, each expander backpack of the table at an address of
    // its own on it (those with fewest addresses choose first).
    std::vector<const periphtables::BackpackRow *> rows;
    for (const periphtables::BackpackRow &row : periphtables::kBackpacks) {
        if (!row.isNative()) {
            rows.push_back(&row);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](auto *a, auto *b) { return a->addresses.size() < b->addresses.size(); });
    std::vector<std::pair<std::string, std::string>> backpacks;
    std::vector<std::uint16_t> taken;
    for (const periphtables::BackpackRow *row : rows) {
        for (const std::uint16_t address : row->addresses) {
            if (std::find(taken.begin(), taken.end(), address) == taken.end()) {
                taken.push_back(address);
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", address);
                backpacks.emplace_back(std::string(row->name), hex);
                break;
            }
        }
    }
    std::string options;
    std::vector<std::string> descriptions;
    std::vector<std::pair<std::string, const periphtables::DisplayGeometry *>> names;
    int bus = 1;
    for (const periphtables::DisplayGeometry &geometry : periphtables::kDisplayGeometries) {
        const std::string shape = std::string(geometry.name) + (geometry.halves ? "-halves" : "");
        for (const auto &[backpack, address] : backpacks) {
            const std::string name = std::string(backpack) + "-" + shape;
            const std::string description = std::to_string(bus) + ":" + address + ":" + backpack + ":" +
                                            std::string(geometry.name) + (geometry.halves ? ":halves" : "");
            // The same description for boardsim and the program.
            options += " --display " + name + "=" + description;
            descriptions.push_back(description);
            names.emplace_back(name, &geometry);
        }
        ++bus;
    }
    std::vector<std::string> arguments = {"fill"};
    arguments.insert(arguments.end(), descriptions.begin(), descriptions.end());
    const Outcome run = this->run(SIM_CLIENT, "120000 quit\n", arguments, options);
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    for (const auto &[name, geometry] : names) {
        SCOPED_TRACE(name);
        const json frame = run.lastFrame(name);
        ASSERT_FALSE(frame.is_null());
        std::vector<std::string> expected;
        for (int line = 0; line < geometry->lines; ++line) {
            expected.push_back(lineText(line, geometry->columns));
        }
        EXPECT_EQ(linesOf(frame), expected);
        EXPECT_EQ(logBytes(frame.at("line0")), expected[0]) << "line0 stays for the log's first readers";
    }
    EXPECT_TRUE(run.eventsOf("violation").empty()) << run.eventsOf("violation").front().dump();
}

// The modules whose controller speaks I2C itself, each on a bus of its own
// (four answer at 0x3E), written by periph-lcd: their text, the RGB
// modules' colour, the COG module's and the OLED's contrast.
TEST_F(Boardsim, EachNativeModuleShowsItsTextAndItsColourOrContrast) {
    struct Module {
        const char *name;
        const char *description; // boardsim's and periph-lcd's
        const char *colour;      // "": no RGB backlight
        int contrast;            // -1: none set
    };
    const Module modules[] = {
        {"grove4", "1:0x3e:grove-rgb-v4", "magenta", -1},
        {"grove5", "2:0x3e:grove-rgb-v5", "magenta", -1},
        {"rgb1602", "4:0x3e:rgb1602", "magenta", -1},
        {"cog", "5:0x3e:st7032i:16x2:contrast=20", "", 20},
        {"oled", "6:0x3d:us2066", "", 127},
    };
    std::string options;
    std::ofstream script(dir_ + "/steps.sh");
    for (const Module &module : modules) {
        options += std::string(" --display ") + module.name + "=" + module.description;
        script << PERIPH_LCD << " -d " << module.description << " --color 1,0,1 Hello " << module.name
               << " || echo failed " << module.name << "\n";
    }
    script.close();
    const Outcome run = this->run("/bin/sh", "20000 quit\n", {dir_ + "/steps.sh"}, options);
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    EXPECT_EQ(run.stdoutText.find("failed"), std::string::npos) << run.stdoutText;
    for (const Module &module : modules) {
        SCOPED_TRACE(module.name);
        const json frame = run.lastFrame(module.name);
        ASSERT_FALSE(frame.is_null());
        EXPECT_EQ(linesOf(frame), (std::vector<std::string>{"Hello           ",
                                                            std::string(module.name) +
                                                                std::string(16 - std::string(module.name).size(), ' ')}));
        EXPECT_TRUE(frame.at("on").get<bool>());
        if (*module.colour != '\0') {
            EXPECT_EQ(frame.at("colour"), module.colour);
        }
        if (module.contrast >= 0) {
            EXPECT_EQ(frame.at("contrast"), module.contrast);
        } else {
            EXPECT_FALSE(frame.contains("contrast"));
        }
    }
    EXPECT_TRUE(run.eventsOf("violation").empty()) << run.eventsOf("violation").front().dump();
}

TEST_F(Boardsim, StatusScreenShowsTheDegreeSignAndTheBarOn20x4) {
    // The program is told "auto" while the simulator places the display at 0x27, so the "opened"
    // line below shows that the address was found by probing. The "5" is the number of updates,
    // seen again in the last line.
    const Outcome run = this->run(STATUS_20X4, "60000 quit\n", {"1:auto:pcf8574:20x4", "5"},
                                  "--display status=1:0x27:pcf8574:20x4");
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    EXPECT_NE(run.stdoutText.find("opened 1:0x27:pcf8574:20x4:a00"), std::string::npos) << run.stdoutText;
    const json frame = run.lastFrame("status");
    ASSERT_FALSE(frame.is_null());
    // The fifth update: 23.1 and 21.1 degrees, a load of 52 of 75 columns:
    // ten full cells (slot 4), then two columns (slot 1).
    const std::vector<std::string> expected = {
        "Outside   23.1\xDF" "C    ",
        "Inside    21.1\xDF" "C    ",
        "CPU " + std::string(10, '\x0C') + "\x09" + std::string(5, ' '),
        "Update 5 of 5       ",
    };
    // Character codes 0x08 to 0x0F show the same custom glyphs as 0x00 to 0x07, so slot 4 reads as
    // 0x0C and slot 1 as 0x09. The literal after \xDF is split because the C would otherwise be
    // taken as another hex digit.
    EXPECT_EQ(linesOf(frame), expected);
    ASSERT_TRUE(frame.contains("glyphs"));
    // 0x18 is binary 11000, the two leftmost of a cell's five columns.
    EXPECT_EQ(frame.at("glyphs")[1], json({0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0})) << "two columns lit";
    EXPECT_TRUE(run.eventsOf("violation").empty());
}

TEST_F(Boardsim, PlateMenuChangesColourWithTheKeys) {
    // Each key is let go before the next is pressed (600 + 100 is before 1000). The first down and
    // select choose red, the second pair green.
    const Outcome run = this->run(PLATE_MENU,
                                  "600 hold down 100\n1000 hold select 100\n1400 hold down 100\n"
                                  "1800 hold select 100\n2400 quit\n",
                                  {"1:auto:plate"}, "--display 1:0x20:plate:16x2");
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    EXPECT_NE(run.stdoutText.find("colour red\ncolour green\n"), std::string::npos) << run.stdoutText;
    EXPECT_FALSE(run.eventsOf("key", {{"key", "select"}, {"pressed", true}}).empty()) << "the plate's names";
    std::vector<std::string> colours;
    for (const json &frame : run.eventsOf("frame", {{"display", "plate"}})) {
        const std::string colour = frame.at("colour");
        // Frames in a row with one colour count once: white, white, red becomes white, red.
        if (colours.empty() || colours.back() != colour) {
            colours.push_back(colour);
        }
    }
    // White after the open, then as selected. (The two ports of a colour
    // change are two writes: a frame may show the colour between.)
    const auto at = [&](const char *colour) { return std::find(colours.begin(), colours.end(), colour); };
    // A colour that was not seen gives end(), which is less than nothing. Missing white fails
    // here, missing red fails in the next check, and missing green fails in the check of the last
    // colour.
    EXPECT_LT(at("white"), at("red")) << testing::PrintToString(colours);
    EXPECT_LT(at("red"), at("green")) << testing::PrintToString(colours);
    EXPECT_EQ(colours.back(), "green");
    const json frame = run.lastFrame("plate");
    ASSERT_FALSE(frame.is_null());
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(linesOf(frame), (std::vector<std::string>{"Backlight colour", "* green         "}));
    EXPECT_TRUE(run.eventsOf("violation").empty());
}

} // namespace

namespace {

TEST_F(Boardsim, PeriphProbeTellsTheExpandersApartByTheirRegisters) {
    const Outcome run = this->run(PERIPH_PROBE, "10000 quit\n", {},
                                  "--display 1:0x21:mcp23008:16x2 --display 1:0x22:plate:16x2 "
                                  "--display 1:0x3A:pcf8574:20x4 --display 2:0x3e:grove-rgb-v5");
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    using periphtables::ExpanderChip;
    for (const std::string &line : {
             std::string("    0x3E  Grove LCD RGB Backlight v5 (AiP31068L, SGM31323 at 0x30) (its backlight's chip "
                         "answers at 0x30): LCDOpen(\"2:0x3E:grove-rgb-v5:16x2\")\n"),
             // Each backpack of the table on the chip that answers.
             "    0x21  MCP23008: " + periphtables::openCallsFor(ExpanderChip::Mcp23008, 1, 0x21) + "\n",
             "    0x22  MCP23017: " + periphtables::openCallsFor(ExpanderChip::Mcp23017, 1, 0x22) + "\n",
             "    0x3A  PCF8574 (or an MCP holding its register pointer): " +
                 periphtables::openCallsFor(ExpanderChip::Pcf8574, 1, 0x3A) + "\n",
             std::string("  The geometry cannot be read from the bus: give your module's in place of 16x2\n"),
             std::string("Displays answering: 4\n"),
         }) {
        EXPECT_NE(run.stdoutText.find(line), std::string::npos) << line << "\n---\n" << run.stdoutText;
    }
    // It only reads: no display saw a write, so none was initialised (and
    // no model saw a read of the controller that nothing may read).
    for (const char *display : {"mcp23008", "plate", "pcf8574", "grove-rgb-v5"}) {
        EXPECT_TRUE(run.lastFrame(display).is_null()) << display << " changed";
    }
    EXPECT_TRUE(run.eventsOf("violation").empty());
}

} // namespace

namespace {

// --display takes what LCDOpen takes, the name given before an '=', and
// refuses what it refuses, in its words.
TEST_F(Boardsim, ADisplayIsDescribedAsTheLibraryDescribesIt) {
    const Outcome probe = this->run(PERIPH_PROBE, "10000 quit\n", {}, "--display shelf=1:39:MCP23008 --display 1:0x3a");
    EXPECT_EQ(probe.status, 0) << probe.stdoutText;
    EXPECT_NE(probe.stdoutText.find("    0x27  MCP23008: "), std::string::npos) << probe.stdoutText;
    EXPECT_NE(probe.stdoutText.find("    0x3A  PCF8574 "), std::string::npos) << probe.stdoutText;
    const std::pair<const char *, std::string> wrong[] = {
        {"1:0x27:pcf8574:16x2:status", "unknown option 'status' (" + std::string(periphtables::kOptionNames) + ")"},
        {"1:0x80", "address '0x80' is not a 7-bit I2C address (0x03 to 0x77, 3 to 119 in decimal, or auto)"},
        // No chip of the backpack is set so: the library would find nothing there.
        {"1:27:pcf8574:20x4",
         "a pcf8574 backpack does not answer at 0x1B (0x20 to 0x27, 0x38 to 0x3F); did you mean 0x27?"},
        {"1:0x21:keys", "a keys backpack does not answer at 0x21 (0x20)"},
        {"1:0x50", "a pcf8574 backpack does not answer at 0x50 (0x20 to 0x27, 0x38 to 0x3F)"},
        {"1:0x27:pcf8575", "unknown backpack 'pcf8575' (" + periphtables::backpackNames() + ")"},
        {"1:0x27:pcf8574:20x4:halves", "option 'halves' is for a 16x1 module wired as 8x2, not 20x4"},
        {"=1:0x27", "give NAME=DESCRIPTION, the name before the '=' (no colon in it)"},
    };
    for (const auto &[description, why] : wrong) {
        SCOPED_TRACE(description);
        const Outcome bad = this->run("/bin/true", "", {}, std::string("--display ") + description);
        EXPECT_EQ(bad.status, 2) << bad.stdoutText;
        EXPECT_NE(bad.stdoutText.find("--display " + std::string(description) + ": " + why + "\n"), std::string::npos)
            << bad.stdoutText;
    }
}

} // namespace
