// SPDX-License-Identifier: MIT
#include "options.h"

#include <getopt.h>

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "descriptions.h"

namespace boardsim {
namespace {

// Turns the command line into an Options value and builds the usage text. parseOptions lets
// getopt_long walk argv up to the program's name, checks and stores each value as it comes, then
// takes the remaining words as the command and settles what depends on several options at once.
// The first bad value ends the parse: the result is nullopt and the message is in the caller's
// error string. usage lays out the help text and has wrapped break the list of backpack and
// geometry names over several lines.
bool parseNumber(std::string_view text, long min, long max, long &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value >= min && value <= max;
}

} // namespace

// The backpacks' and geometries' names, wrapped to the usage text's
// column.
std::string wrapped(const std::string &words, std::size_t indent, std::size_t width, std::size_t first) {
    std::string text;
    // The column counts the characters on the current line, starting where the caller's own text
    // left off.
    std::size_t column = first;
    std::size_t start = 0;
    while (start < words.size()) {
        std::size_t end = words.find(' ', start);
        // Each word keeps its trailing space, so joining the words gives back the input; the last
        // word has none to keep.
        end = end == std::string::npos ? words.size() : end + 1;
        const std::string word = words.substr(start, end - start);
        // The trailing space counts towards the width. With indent 2, width 6 and first 0, "aa bb
        // cc" reaches columns 3 and 6; cc would reach 8, so it moves to a new line after two
        // spaces. A word wider than the line is not split.
        if (column + word.size() > width) {
            // Drops the space left before the break. The empty check guards back() when the very
            // first word is already too wide.
            while (!text.empty() && text.back() == ' ') {
                text.pop_back();
            }
            text += '\n';
            text.append(indent, ' ');
            column = indent;
        }
        text += word;
        column += word.size();
        start = end;
    }
    return text;
}

std::string usage() {
    std::string lists = "(backpacks ";
    lists += periphtables::backpackNames();
    lists += "; geometries ";
    lists += periphtables::geometryNames();
    lists += "); repeatable, in place of the two above;";
    std::string text = "usage: boardsim [options] -- PROGRAM [ARGS]\n"
                       "  --script FILE     timed actions (implies --headless)\n"
                       "  --log FILE        one JSON line per event\n"
                       "  --snapshot FILE   write an SVG picture of the displays at the end\n"
                       "  --bus-khz N       I2C clock; each transfer takes its bytes' time (default 100;\n"
                       "                    0: as fast as possible, the models still check 100 kHz timing)\n"
                       "  --keys-bus N      bus of the display with keys, MCP23017 at 0x20 (default 0)\n"
                       "  --plain-bus N     bus of the plain display, PCF8574 at 0x27 (default 3)\n"
                       "  --display [NAME=]DESCRIPTION\n"
                       "                    a display as LCDOpen describes it, BUS:ADDRESS:BACKPACK:GEOMETRY\n"
                       "                    [:OPTION...], e.g. 1:0x27:pcf8574:20x4, 1:0x3e:grove-rgb-v4 or\n"
                       "                    status=1:39:pcf8574:16x1:halves\n"
                       "                    ";
    // The text so far ends in 20 spaces, so the list starts at column 20 and its further lines are
    // indented to match.
    text += wrapped(lists, 20, 94, 20);
    text += "\n"
            "                    NAME (default: the backpack) in scripts and the log\n"
            "  --headless        no terminal interface (the default when stdin is not a terminal);\n"
            "                    the displays' glass is printed (on stderr) when the run ends\n"
            "  --strict          datasheet margins that common parts tolerate fail the run too\n"
            "  --help            this text\n"
            "Script lines: TIME ACTION, e.g. \"1000 hold F2 300\", \"2000 quit\"; # starts a comment.\n"
            "Exit status: the program's own; 0 when ended by boardsim; 2 usage; 70 board set-up;\n"
            "74 log or snapshot; 86 protocol violation (or, with --strict, a margin);\n"
            "126/127 program cannot run / not found.\n";
    return text;
}

std::optional<Options> parseOptions(int argc, char **argv, std::string &error) {
    // The values start at 256, above any character code, so they cannot collide with 'h', ':' or
    // the '?' that getopt_long returns.
    enum : int { kScript = 256, kLog, kSnapshot, kBusKhz, kKeysBus, kPlainBus, kDisplay, kHeadless, kStrict };
    static const option kOptions[] = {
        {"script", required_argument, nullptr, kScript},     {"log", required_argument, nullptr, kLog},
        {"snapshot", required_argument, nullptr, kSnapshot}, {"bus-khz", required_argument, nullptr, kBusKhz},
        {"keys-bus", required_argument, nullptr, kKeysBus},  {"plain-bus", required_argument, nullptr, kPlainBus},
        {"display", required_argument, nullptr, kDisplay},   {"headless", no_argument, nullptr, kHeadless},
        {"strict", no_argument, nullptr, kStrict},           {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    // '+': the first word that is no option is the program, whose own
    // options are its own; ':': a missing value is reported as such.
    optind = 0;
    // Keeps getopt_long from printing messages of its own; they reach the caller through error
    // instead.
    opterr = 0;
    for (int choice; (choice = getopt_long(argc, argv, "+:h", kOptions, nullptr)) != -1;) {
        // The word getopt_long consumed last. When a value is missing, this is the option itself,
        // as nothing follows it. After an option with a separate value it is that value, but those
        // cases do not use the name.
        const char *name = argv[optind - 1];
        long number = 0;
        switch (choice) {
        case kScript:
            options.script = optarg;
            break;
        case kLog:
            options.log = optarg;
            break;
        case kSnapshot:
            options.snapshot = optarg;
            break;
        case kBusKhz:
        case kKeysBus:
        case kPlainBus: {
            const long max = choice == kBusKhz ? 5000 : 255;
            const std::string option = choice == kBusKhz ? "--bus-khz" : choice == kKeysBus ? "--keys-bus" : "--plain-bus";
            // The whole word must be a number, so "100k" and "-1" are refused, while 0 is accepted
            // for all three options.
            if (!parseNumber(optarg, 0, max, number)) {
                error = option + ": not a number from 0 to " + std::to_string(max) + ": " + optarg;
                return std::nullopt;
            }
            if (choice == kBusKhz) {
                options.busKhz = static_cast<unsigned>(number);
            } else {
                (choice == kKeysBus ? options.keysBus : options.plainBus) = static_cast<int>(number);
            }
            break;
        }
        case kDisplay: {
            std::optional<BoardDisplay> display = parseBoardDisplay(optarg, error);
            if (!display) {
                return std::nullopt;
            }
            // Each new display is compared with those already accepted, so no two in the list
            // share a name, or a bus and address together.
            for (const BoardDisplay &other : options.displays) {
                if (other.name == display->name) {
                    error = std::string("--display ") + optarg + ": the name " + display->name + " is taken: give another";
                    return std::nullopt;
                }
                if (other.bus == display->bus && other.address == display->address) {
                    error = std::string("--display ") + optarg + ": " + other.name + " answers there already";
                    return std::nullopt;
                }
            }
            options.displays.push_back(std::move(*display));
            break;
        }
        // Asks for the glass as well; --script turns on headless further down without printing it.
        case kHeadless:
            options.headless = true;
            options.printGlass = true;
            break;
        case kStrict:
            options.strict = true;
            break;
        case 'h':
            // An empty message with nullopt tells the caller that help was asked for, as opposed
            // to a usage error.
            error = "";
            return std::nullopt;
        case ':':
            error = std::string(name) + " needs a value";
            return std::nullopt;
        default:
            error = "unknown option: " + std::string(name);
            return std::nullopt;
        }
    }
    // getopt_long has stepped over "--" by now: "--strict -- ls -l" leaves the command "ls", "-l".
    for (int index = optind; index < argc; ++index) {
        options.command.emplace_back(argv[index]);
    }
    if (options.command.empty()) {
        error = "no program given after --";
        return std::nullopt;
    }
    if (options.script) {
        options.headless = true;
    }
    // Done after the loop, so the bus options count wherever they stand. Once a --display is
    // given, keysBus and plainBus no longer shape the list.
    if (options.displays.empty()) {
        options.displays = defaultDisplays(options.keysBus, options.plainBus);
    }
    return options;
}

} // namespace boardsim
