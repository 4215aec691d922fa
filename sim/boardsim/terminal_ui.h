// SPDX-License-Identifier: MIT
// The interactive view: both displays as 16x2 panels with their backlight,
// the keys and their bindings, the program's output and the bus traffic.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "virtual_board.h"

namespace boardsim {

struct UiState {
    std::vector<std::pair<std::string, Frame>> frames;
    std::vector<std::string> busLabels; // per display, e.g. "/dev/i2c-0 0x20"
    std::array<bool, 5> pressed{};
    const std::deque<std::string> *output = nullptr;
    std::string status;
    std::string program;
};

class TerminalUi {
public:
    TerminalUi();  // takes the terminal over
    ~TerminalUi(); // and gives it back, on every exit path
    TerminalUi(const TerminalUi &) = delete;
    TerminalUi &operator=(const TerminalUi &) = delete;

    void draw(const UiState &state);

    enum class Input { None, Key, Quit, Resize };
    // Reads one key without waiting; `key` is 0..4 for F1..F5, 5..8 for
    // toggling the first four registered sensors. Resize: the terminal's
    // size changed, so the screen is to be drawn again. Below 80x24 the
    // screen says how large it must be instead.
    Input read(int &key);
};

} // namespace boardsim
