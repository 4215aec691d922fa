// SPDX-License-Identifier: MIT
// periph-lcd: the display from a shell script or a boot unit. Writes each
// TEXT as a line (the rest of the line blanked), leaving the lines it does
// not write as they are; sets the backlight or its colour; reads the keys.
//
// Exit status: 0 done; 1 the display could not be opened or a call on it
// failed (the library's message on standard error); 2 a usage error.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backpacks.h"
#include "periph.h"

namespace {

// Turns the command line into one Options value, opens a single display and applies the requests
// to it in a fixed order: clear, backlight, colour, text, keys. parse() checks the whole command
// line before run() touches any hardware, so a usage error leaves the display alone. openDisplay()
// picks the display, then partsOf() asks the open handle what it is, which gives writeLines() the
// width to blank and showKeys() the table of key names. A failed library call leaves its message
// in the last error, which failed() prints and turns into the exit status.
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr const char *kConfig = "/etc/periph.conf";

const char *const kUsageText =
    "usage: periph-lcd [-d DESCRIPTION] [--line N] [--column N] [--clear] [--backlight on|off]\n"
    "                  [--color R,G,B] [--keys [--wait]] [TEXT...]\n"
    "Each TEXT is a line from --line on (\"-\": the lines of standard input); lines not\n"
    "written stay as they are. The display is DESCRIPTION, or $PERIPH_DISPLAY, or the\n"
    "first line of /etc/periph.conf, or the first display found on the buses.\n";

// The optional members tell an option that was not given from every value it can have: an empty
// backlight leaves the light as it is, while false turns it off.
struct Options {
    std::optional<std::string> description;
    int line = 0;
    int column = 0;
    bool clear = false;
    std::optional<bool> backlight;
    std::optional<std::array<int, 3>> colour;
    bool keys = false;
    bool wait = false;
    std::vector<std::string> texts;
};

// Never returns, so callers need no path for a bad value: wholeNumber() reaches its return only
// with a number that passed.
[[noreturn]] void usage(const std::string &why) {
    std::fprintf(stderr, "periph-lcd: %s\n%s", why.c_str(), kUsageText);
    std::exit(kUsage);
}

// Takes the whole text or nothing: "12" gives 12, while "", "12x", "-1" and "256" all end in
// usage().
int wholeNumber(const char *option, const char *text) {
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // refuse a good number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 0 || value > 255) {
        usage(std::string(option) + " takes a number from 0, not '" + text + "'");
    }
    return static_cast<int>(value);
}

Options parse(int argc, char **argv) {
    Options options;
    bool texts = false; // after "--" every argument is a TEXT
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Moves i past the value, so the loop does not meet it again as an argument. The next word
        // is taken whatever it looks like: in "--line --clear", --clear is the value, and
        // wholeNumber() refuses it.
        const auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                usage(argument + " needs a value");
            }
            return argv[++i];
        };
        // Has to be tested first: after "--" even "--clear" is text. A lone "-" also lands here
        // and is replaced by standard input in writeLines(); an empty argument is a line of
        // blanks.
        if (texts || argument == "-" || argument.empty() || argument[0] != '-') {
            options.texts.push_back(argument);
        } else if (argument == "--") {
            texts = true;
        } else if (argument == "-d" || argument == "--display") {
            options.description = value();
        } else if (argument == "--line") {
            options.line = wholeNumber("--line", value());
        } else if (argument == "--column") {
            options.column = wholeNumber("--column", value());
        } else if (argument == "--clear") {
            options.clear = true;
        } else if (argument == "--backlight") {
            const std::string state = value();
            if (state != "on" && state != "off") {
                usage("--backlight takes on or off, not '" + state + "'");
            }
            options.backlight = state == "on";
        } else if (argument == "--color" || argument == "--colour") {
            const std::string text = value();
            std::array<int, 3> rgb{};
            char end = '\0';
            // The trailing %c catches anything after the third number: "1,0,1" converts 3 items,
            // "1,0,1x" 4 and "1,0" only 2, so 3 alone is right.
            if (std::sscanf(text.c_str(), "%d,%d,%d%c", &rgb[0], &rgb[1], &rgb[2], &end) != 3 ||
                std::any_of(rgb.begin(), rgb.end(), [](int v) { return v != 0 && v != 1; })) {
                usage("--color takes R,G,B, each 0 or 1 (1,0,1 is magenta), not '" + text + "'");
            }
            options.colour = rgb;
        } else if (argument == "--keys") {
            options.keys = true;
        } else if (argument == "--wait") {
            options.wait = true;
        } else if (argument == "-h" || argument == "--help") {
            std::printf("%s", kUsageText);
            std::exit(0);
        } else {
            usage("unknown option '" + argument + "'");
        }
    }
    // Checked after the loop because --wait may stand before --keys.
    if (options.wait && !options.keys) {
        usage("--wait goes with --keys");
    }
    return options;
}

// The configured description: the file's first line that is neither empty
// nor a comment.
std::optional<std::string> configured() {
    // Set but empty counts as unset, so the file is still read.
    if (const char *named = std::getenv("PERIPH_DISPLAY"); named != nullptr && *named != '\0') {
        return named;
    }
    const char *path = std::getenv("PERIPH_CONFIG");
    // A file that cannot be opened is no error: the first getline fails, and the nullopt sends
    // openDisplay() to search the buses.
    std::ifstream file(path != nullptr && *path != '\0' ? path : kConfig);
    for (std::string line; std::getline(file, line);) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        // Drops the carriage return of a CRLF file as well: "  1:0x27 \r" gives "1:0x27".
        const std::size_t last = line.find_last_not_of(" \t\r");
        return line.substr(first, last - first + 1);
    }
    return std::nullopt;
}

// The description with "noclear" among its options: the open leaves the
// glass as it is.
std::string keepingTheGlass(const std::string &description) {
    // The options are the fifth part, so missing parts are filled with empty ones: "1" has 1 part
    // and gets 4 colons, "1::::noclear". With 5 parts or more, one colon adds noclear after the
    // options already there.
    const auto parts = static_cast<int>(std::count(description.begin(), description.end(), ':')) + 1;
    return description + std::string(static_cast<std::size_t>(std::max(1, 5 - parts)), ':') + "noclear";
}

// The I2C buses, in their numbers' order.
std::vector<int> buses() {
    std::vector<int> numbers;
    if (DIR *dev = ::opendir("/dev")) {
        while (const dirent *entry = ::readdir(dev)) {
            int number = 0;
            char end = '\0';
            // One conversion means the name ends with the number: "i2c-1" passes, "i2c-1x"
            // converts 2 and "i2c-dev" none.
            if (std::sscanf(entry->d_name, "i2c-%d%c", &number, &end) == 1) {
                numbers.push_back(number);
            }
        }
        ::closedir(dev);
    }
    // readdir promises no order, and openDisplay() takes the first bus that works.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// getLastError() is read only when no text is given; the result is the exit status, so callers can
// return it directly.
int failed(const char *what = nullptr) {
    std::fprintf(stderr, "periph-lcd: %s\n", what != nullptr ? what : getLastError());
    return kFailed;
}

int openDisplay(const Options &options) {
    // Tests that a description was given, not that it works: if a named display fails to open, the
    // buses are not searched instead.
    if (std::optional<std::string> description = options.description ? options.description : configured()) {
        return LCDOpen(keepingTheGlass(*description).c_str());
    }
    // Found: the first bus whose display a read can tell.
    std::string tried;
    // Only the bus number is given, so address and backpack are the library's choice. Each
    // failure's message is kept, because the final one lists them all.
    for (const int bus : buses()) {
        const int handle = LCDOpen(keepingTheGlass(std::to_string(bus)).c_str());
        if (handle >= 0) {
            return handle;
        }
        tried += tried.empty() ? "" : "; ";
        tried += getLastError();
    }
    // Stored instead of printed, so that run() reports both ways of failing through failed().
    setLastError("no display found%s%s: name it with -d DESCRIPTION, $PERIPH_DISPLAY or %s (man periph-lcd)",
                 tried.empty() ? " (no I2C bus)" : ": ", tried.c_str(), kConfig);
    return -1;
}

// The description's parts: bus, address, backpack, geometry.
std::vector<std::string> partsOf(int handle) {
    char description[128] = "";
    std::vector<std::string> parts;
    // A failure gives an empty list, which is why run() checks the size before it takes a part.
    if (LCDDescribe(handle, description, sizeof description) != 0) {
        return parts;
    }
    std::string rest = description;
    // Cuts one part off the front each time round; the last has no colon after it and is added
    // below the loop.
    for (std::size_t colon; (colon = rest.find(':')) != std::string::npos; rest.erase(0, colon + 1)) {
        parts.push_back(rest.substr(0, colon));
    }
    parts.push_back(rest);
    return parts;
}

int writeLines(int handle, const Options &options, int columns) {
    int line = options.line;
    // The text, then blanks to the end of the line: LCDWrite clips them.
    const auto writeLine = [&](const std::string &text) {
        // A full line of blanks reaches the end from any column and after any text, even an empty
        // one.
        const std::string cells = text + std::string(static_cast<std::size_t>(columns), ' ');
        return LCDWrite(handle, options.column, line++, cells.c_str());
    };
    for (const std::string &text : options.texts) {
        if (text != "-") {
            if (writeLine(text) != 0) {
                return -1;
            }
            continue;
        }
        for (std::string input; std::getline(std::cin, input);) {
            if (!input.empty() && input.back() == '\r') {
                input.pop_back();
            }
            if (writeLine(input) != 0) {
                return -1;
            }
        }
    }
    return 0;
}

int showKeys(int handle, const Options &options, const std::string &backpack) {
    int mask = LCDGetKeys(handle);
    // A failed read is negative and so ends the wait too; it is told from a key press below.
    while (options.wait && mask == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mask = LCDGetKeys(handle);
    }
    if (mask < 0) {
        return -1;
    }
    const periphtables::BackpackRow *row = periphtables::findBackpack(backpack);
    std::string names;
    for (int key = 0; row != nullptr && key < row->keys.count; ++key) {
        // Bit n stands for the n-th name of the backpack's keys: a mask of 5 prints names 0 and 2.
        // No key, or a backpack not in the table, prints an empty line.
        if ((mask & (1 << key)) != 0) {
            names += names.empty() ? "" : " ";
            names += row->keys.names[static_cast<std::size_t>(key)];
        }
    }
    std::printf("%s\n", names.c_str());
    return 0;
}

int run(const Options &options) {
    // The displays need no supported board; one that is known gives the
    // messages its hints (how to enable its I2C bus).
    (void)boardInit();
    const int handle = openDisplay(options);
    if (handle < 0) {
        return failed();
    }
    const std::vector<std::string> parts = partsOf(handle);
    // The fourth part is the geometry, and atoi stops at the x: "20x4" gives 20.
    const int columns = parts.size() > 3 ? std::atoi(parts[3].c_str()) : 0;
    // Stops at the first call that fails, so the last error is still that call's. Text comes
    // before keys, so a prompt is on the display while --wait waits.
    const bool done = (!options.clear || LCDClear(handle) == 0) &&
                      (!options.backlight || LCDSetBacklight(handle, *options.backlight) == 0) &&
                      (!options.colour || LCDSetColor(handle, (*options.colour)[0], (*options.colour)[1],
                                                      (*options.colour)[2]) == 0) &&
                      writeLines(handle, options, columns) == 0 &&
                      (!options.keys || showKeys(handle, options, parts.size() > 2 ? parts[2] : "") == 0);
    // The message is printed before LCDClose, so nothing the close does can replace it.
    const int status = done ? 0 : failed();
    LCDClose(handle);
    return status;
}

} // namespace

int main(int argc, char **argv) {
    const Options options = parse(argc, argv);
    return run(options);
}
