// SPDX-License-Identifier: MIT
#include "options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace boardsim {
namespace {

bool parseNumber(std::string_view text, long min, long max, long &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value >= min && value <= max;
}

} // namespace

const char *usage() {
    return "usage: boardsim [options] -- PROGRAM [ARGS]\n"
           "  --script FILE     timed actions (implies --headless)\n"
           "  --log FILE        one JSON line per event\n"
           "  --snapshot FILE   write an SVG picture of the displays at the end\n"
           "  --bus-khz N       I2C clock; each transfer takes its bytes' time (default 100;\n"
           "                    0: as fast as possible, the models still check 100 kHz timing)\n"
           "  --keys-bus N      bus of the display with keys, MCP23017 at 0x20 (default 0)\n"
           "  --plain-bus N     bus of the plain display, PCF8574 at 0x27 (default 3)\n"
           "  --headless        no terminal interface (the default when stdin is not a terminal)\n"
           "  --help            this text\n"
           "Script lines: TIME ACTION, e.g. \"1000 hold F2 300\", \"2000 quit\"; # starts a comment.\n"
           "Exit status: the program's own; 0 when ended by boardsim; 2 usage; 70 board set-up;\n"
           "74 log or snapshot; 86 protocol violation; 126/127 program cannot run / not found.\n";
}

std::optional<Options> parseOptions(int argc, char **argv, std::string &error) {
    Options options;
    int index = 1;
    auto value = [&](const char *name) -> const char * {
        if (index + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return nullptr;
        }
        return argv[++index];
    };
    for (; index < argc; ++index) {
        const std::string_view arg = argv[index];
        long number = 0;
        if (arg == "--") {
            ++index;
            break;
        }
        if (arg == "--script" || arg == "--log" || arg == "--snapshot") {
            const char *text = value(argv[index]);
            if (text == nullptr) {
                return std::nullopt;
            }
            (arg == "--script" ? options.script : arg == "--log" ? options.log : options.snapshot) = text;
        } else if (arg == "--bus-khz" || arg == "--keys-bus" || arg == "--plain-bus") {
            const std::string name(arg);
            const char *text = value(name.c_str());
            if (text == nullptr) {
                return std::nullopt;
            }
            const long max = arg == "--bus-khz" ? 5000 : 255;
            if (!parseNumber(text, 0, max, number)) {
                error = name + ": not a number from 0 to " + std::to_string(max) + ": " + text;
                return std::nullopt;
            }
            if (arg == "--bus-khz") {
                options.busKhz = static_cast<unsigned>(number);
            } else {
                (arg == "--keys-bus" ? options.keysBus : options.plainBus) = static_cast<int>(number);
            }
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "-h" || arg == "--help") {
            error = "";
            return std::nullopt;
        } else {
            error = "unknown option: " + std::string(arg);
            return std::nullopt;
        }
    }
    for (; index < argc; ++index) {
        options.command.emplace_back(argv[index]);
    }
    if (options.command.empty()) {
        error = "no program given after --";
        return std::nullopt;
    }
    if (options.script) {
        options.headless = true;
    }
    return options;
}

} // namespace boardsim
