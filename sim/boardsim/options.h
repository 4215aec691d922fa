// SPDX-License-Identifier: MIT
// boardsim's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board_display.h"

namespace boardsim {

struct Options {
    std::optional<std::string> script;   // --script FILE: timed actions (headless)
    std::optional<std::string> log;      // --log FILE: one JSON line per event
    std::optional<std::string> snapshot; // --snapshot FILE: SVG of the displays at the end
    unsigned busKhz = 100;               // --bus-khz N: 0 = as fast as possible
    int keysBus = 0;                     // --keys-bus N: the display with keys (MCP23017 at 0x20)
    int plainBus = 3;                    // --plain-bus N: the plain display (PCF8574 at 0x27)
    // --display [NAME=]DESCRIPTION, repeatable; none given:
    // the display with keys and the plain display on their buses.
    std::vector<BoardDisplay> displays;
    bool headless = false;               // --headless, or standard input not a terminal
    bool printGlass = false;             // --headless given: the glass printed at the end
    bool strict = false;                 // --strict: margins fail the run too
    std::vector<std::string> command;    // PROGRAM [ARGS] after "--"
};

// Parses argv; on a usage error returns nullopt with a message in `error`.
std::optional<Options> parseOptions(int argc, char **argv, std::string &error);

std::string usage();

} // namespace boardsim
