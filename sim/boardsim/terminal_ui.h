// SPDX-License-Identifier: MIT
// The interactive view: each display as a panel of its geometry with its
// backlight (in its colour on an RGB backpack), the keys and their
// bindings, the program's output and the bus traffic.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "virtual_board.h"

namespace boardsim {

struct UiPanel {
    std::string name;
    std::string busLabel; // e.g. "/dev/i2c-0 0x20"
    Frame frame;
    bool rgb = false;
};

struct UiState {
    std::vector<UiPanel> panels;
    std::vector<std::string> keyLabels; // the keys' names, bound to 1, 2, ...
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
    // Reads one key without waiting; `key` is 0..4 for the keys, 5..8 for
    // toggling the first four registered sensors. Resize: the terminal's
    // size changed, so the screen is to be drawn again. Below 80x24 the
    // screen says how large it must be instead.
    Input read(int &key);

private:
    bool unicode_ = false; // the terminal's locale has multibyte characters
};

} // namespace boardsim
