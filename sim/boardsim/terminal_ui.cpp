// SPDX-License-Identifier: MIT
#include "terminal_ui.h"

#include <ncurses.h>

namespace boardsim {
namespace {

constexpr int kPanelColumn[2] = {2, 42};
constexpr int kOutputTop = 10;
constexpr int kMinOutputRows = 11;
// The panels, the keys and the output need this much.
constexpr int kMinColumns = 80;
constexpr int kMinLines = kOutputTop + kMinOutputRows + 3;
constexpr int kEscape = 27;
constexpr int kCtrlC = 3;
constexpr char kQuitHint[] = "q or Ctrl-C: quit";

// The title, with the program's path cut at its front to leave room for
// the quit hint.
std::string title(const std::string &program, int width) {
    const std::string lead = "boardsim: ";
    const std::size_t room = static_cast<std::size_t>(width) - sizeof kQuitHint - lead.size() - 1;
    if (program.size() <= room) {
        return lead + program;
    }
    return lead + "..." + program.substr(program.size() - (room - 3));
}

void drawTooSmall() {
    erase();
    const std::string lines[] = {
        "boardsim needs a terminal of at least " + std::to_string(kMinColumns) + "x" + std::to_string(kMinLines) + ";",
        "this one is " + std::to_string(COLS) + "x" + std::to_string(LINES) + ". Make it larger, or press q.",
    };
    for (int row = 0; row < 2 && row < LINES; ++row) {
        mvprintw(row, 0, "%.*s", COLS, lines[row].c_str());
    }
    refresh();
}

std::string printable(const std::string &line) {
    std::string shown = line;
    for (char &c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            c = '?';
        }
    }
    return shown;
}

} // namespace

TerminalUi::TerminalUi() {
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
}

TerminalUi::~TerminalUi() { endwin(); }

void TerminalUi::draw(const UiState &state) {
    if (COLS < kMinColumns || LINES < kMinLines) {
        drawTooSmall();
        return;
    }
    erase();
    mvprintw(0, 0, "%s", title(state.program, COLS).c_str());
    mvprintw(0, COLS - static_cast<int>(sizeof kQuitHint), "%s", kQuitHint);
    for (std::size_t i = 0; i < state.frames.size() && i < 2; ++i) {
        const auto &[name, frame] = state.frames[i];
        const int x = kPanelColumn[i];
        mvprintw(2, x, "%s %s", name.c_str(), i < state.busLabels.size() ? state.busLabels[i].c_str() : "");
        mvprintw(3, x, "+----------------+  backlight %s", frame.backlight ? "on" : "off");
        const int look = frame.backlight ? A_BOLD : A_DIM;
        for (int row = 0; row < 2; ++row) {
            mvaddch(4 + row, x, '|');
            attron(look);
            // A custom character stands in as its slot's digit, reversed.
            const std::string &line = row == 0 ? frame.line0 : frame.line1;
            move(4 + row, x + 1);
            for (std::size_t column = 0; column < 16; ++column) {
                const auto code = static_cast<unsigned char>(column < line.size() && frame.displayOn ? line[column] : ' ');
                if (code < 0x10) {
                    attron(A_REVERSE);
                    addch(static_cast<chtype>('0' + (code & 0x07)));
                    attroff(A_REVERSE);
                } else {
                    addch(static_cast<chtype>(code < 0x20 || code >= 0x7F ? '?' : code));
                }
            }
            attroff(look);
            addch('|');
        }
        mvprintw(6, x, "+----------------+");
    }
    const char *bindings[5] = {"[1] F1", "[2] F2", "[3] F3", "[4] F4", "[5/Esc] F5"};
    move(8, 2);
    for (int key = 0; key < 5; ++key) {
        if (state.pressed[static_cast<std::size_t>(key)]) {
            attron(A_REVERSE);
        }
        printw("%s", bindings[key]);
        attroff(A_REVERSE);
        printw("  ");
    }
    // The output takes every line the terminal has beyond the minimum; the
    // last column is left free, so no line wraps the cursor onto the next.
    const int outputRows = LINES - kOutputTop - 3;
    mvhline(kOutputTop - 1, 0, ACS_HLINE, COLS);
    mvprintw(kOutputTop - 1, 2, " program output ");
    if (state.output != nullptr) {
        const std::deque<std::string> &lines = *state.output;
        const auto rows = static_cast<std::size_t>(outputRows);
        const std::size_t first = lines.size() > rows ? lines.size() - rows : 0;
        for (std::size_t i = first; i < lines.size(); ++i) {
            mvprintw(kOutputTop + static_cast<int>(i - first), 0, "%.*s", COLS - 1, printable(lines[i]).c_str());
        }
    }
    mvhline(kOutputTop + outputRows, 0, ACS_HLINE, COLS);
    mvprintw(kOutputTop + outputRows + 1, 0, "%.*s", COLS - 1, state.status.c_str());
    refresh();
}

TerminalUi::Input TerminalUi::read(int &key) {
    const int ch = getch();
    if (ch == ERR) {
        return Input::None;
    }
    if (ch == KEY_RESIZE) {
        return Input::Resize;
    }
    if (ch == 'q' || ch == 'Q' || ch == kCtrlC) {
        return Input::Quit;
    }
    if (ch >= '1' && ch <= '9') {
        key = ch - '1'; // 0..4 the keys, 5..8 the sensors
        return Input::Key;
    }
    if (ch == kEscape) {
        key = 4;
        return Input::Key;
    }
    return Input::None;
}

} // namespace boardsim
