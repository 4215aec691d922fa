// SPDX-License-Identifier: MIT
#include "terminal_ui.h"

#include <ncurses.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>

#include "rom_text.h"

namespace boardsim {
namespace {

constexpr int kPanelsTop = 2;
constexpr int kMinOutputRows = 11;
// The panels, the keys and the output need this much (more lines when
// the panels take more).
constexpr int kMinColumns = 80;
// A panel takes its label, its borders and its lines, and at least this
// many columns, with its backlight's state beside the top border.
constexpr int kPanelSlot = 40;

struct Placed {
    int x, y;
};

// Where each panel goes: side by side while they fit, then on below. The
// row after the last panel is returned in `end`.
std::vector<Placed> layout(const std::vector<UiPanel> &panels, int width, int &end) {
    std::vector<Placed> places;
    int x = 2, y = kPanelsTop, bandEnd = kPanelsTop;
    for (const UiPanel &panel : panels) {
        const int columns = panel.frame.lines.empty() ? 16 : static_cast<int>(panel.frame.lines[0].size());
        // The borders, and "  backlight magenta" beside the top one.
        const int needed = columns + 2 + 19;
        const int slot = std::max(kPanelSlot, needed + 2);
        if (x > 2 && x + needed > width) {
            x = 2;
            y = bandEnd + 1;
        }
        places.push_back({x, y});
        bandEnd = std::max(bandEnd, y + static_cast<int>(panel.frame.lines.size()) + 2);
        x += slot;
    }
    end = bandEnd;
    return places;
}

int outputTop(int panelsEnd) { return panelsEnd + 4; } // a blank line, the keys, a blank line
int minLines(int panelsEnd) { return outputTop(panelsEnd) + kMinOutputRows + 3; }

// The colour pairs of an RGB backlight's seven colours, 1..7 as red, green,
// blue bits.
void initColours() {
    if (!has_colors() || start_color() == ERR) {
        return;
    }
    use_default_colors();
    const short colours[8] = {COLOR_WHITE, COLOR_RED, COLOR_GREEN, COLOR_YELLOW, COLOR_BLUE, COLOR_MAGENTA, COLOR_CYAN,
                              COLOR_WHITE};
    for (short pair = 1; pair < 8; ++pair) {
        init_pair(pair, colours[pair], -1);
    }
}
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

void drawTooSmall(int neededLines) {
    erase();
    const std::string lines[] = {
        "boardsim needs a terminal of at least " + std::to_string(kMinColumns) + "x" + std::to_string(neededLines) + ";",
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
    // The terminal's own character set: the glass's glyphs go out in UTF-8
    // where it is one.
    std::setlocale(LC_CTYPE, "");
    unicode_ = MB_CUR_MAX > 1;
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    initColours();
}

TerminalUi::~TerminalUi() { endwin(); }

void TerminalUi::draw(const UiState &state) {
    int panelsEnd = 0;
    const std::vector<Placed> places = layout(state.panels, std::max(COLS, kMinColumns), panelsEnd);
    if (COLS < kMinColumns || LINES < minLines(panelsEnd)) {
        drawTooSmall(minLines(panelsEnd));
        return;
    }
    erase();
    mvprintw(0, 0, "%s", title(state.program, COLS).c_str());
    mvprintw(0, COLS - static_cast<int>(sizeof kQuitHint), "%s", kQuitHint);
    for (std::size_t i = 0; i < state.panels.size(); ++i) {
        const UiPanel &panel = state.panels[i];
        const Frame &frame = panel.frame;
        const auto [x, y] = places[i];
        const int columns = frame.lines.empty() ? 0 : static_cast<int>(frame.lines[0].size());
        std::string edge(static_cast<std::size_t>(columns) + 2, '-');
        edge.front() = edge.back() = '+';
        mvprintw(y, x, "%s %s", panel.name.c_str(), panel.busLabel.c_str());
        mvprintw(y + 1, x, "%s  backlight %s", edge.c_str(), colourName(frame.leds, panel.rgb));
        const int colour = frame.leds[0] | frame.leds[1] << 1 | frame.leds[2] << 2;
        const int look = !frame.backlight ? A_DIM : panel.rgb && has_colors() ? A_BOLD | COLOR_PAIR(colour) : A_BOLD;
        for (int row = 0; row < static_cast<int>(frame.lines.size()); ++row) {
            mvaddch(y + 2 + row, x, '|');
            attron(look);
            // A custom character stands in as its slot's digit, reversed.
            const std::string &line = frame.lines[static_cast<std::size_t>(row)];
            move(y + 2 + row, x + 1);
            for (std::size_t column = 0; column < line.size(); ++column) {
                const auto code = static_cast<unsigned char>(frame.displayOn ? line[column] : ' ');
                if (code < 0x10) {
                    attron(A_REVERSE);
                    addch(static_cast<chtype>('0' + (code & 0x07)));
                    attroff(A_REVERSE);
                } else if (code >= 0x20 && code < 0x7F && code != 0x5C) {
                    addch(static_cast<chtype>(code));
                } else {
                    // As the ROM draws it (0x5C is the yen sign), where the
                    // terminal can show it.
                    const char glyph[2] = {static_cast<char>(code), '\0'};
                    addstr(unicode_ ? romText(glyph, true).c_str() : "?");
                }
            }
            attroff(look);
            addch('|');
        }
        mvprintw(y + 2 + static_cast<int>(frame.lines.size()), x, "%s", edge.c_str());
    }
    move(panelsEnd + 2, 2);
    for (std::size_t key = 0; key < state.keyLabels.size() && key < 5; ++key) {
        if (state.pressed[key]) {
            attron(A_REVERSE);
        }
        printw("[%s] %s", key == 4 ? "5/Esc" : std::to_string(key + 1).c_str(), state.keyLabels[key].c_str());
        attroff(A_REVERSE);
        printw("  ");
    }
    // The output takes every line the terminal has beyond the minimum; the
    // last column is left free, so no line wraps the cursor onto the next.
    const int top = outputTop(panelsEnd);
    const int outputRows = LINES - top - 3;
    mvhline(top - 1, 0, ACS_HLINE, COLS);
    mvprintw(top - 1, 2, " program output ");
    if (state.output != nullptr) {
        const std::deque<std::string> &lines = *state.output;
        const auto rows = static_cast<std::size_t>(outputRows);
        const std::size_t first = lines.size() > rows ? lines.size() - rows : 0;
        for (std::size_t i = first; i < lines.size(); ++i) {
            mvprintw(top + static_cast<int>(i - first), 0, "%.*s", COLS - 1, printable(lines[i]).c_str());
        }
    }
    mvhline(top + outputRows, 0, ACS_HLINE, COLS);
    mvprintw(top + outputRows + 1, 0, "%.*s", COLS - 1, state.status.c_str());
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
