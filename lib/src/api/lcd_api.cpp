// SPDX-License-Identifier: MIT
// The LCD functions of the C API: a display of any geometry on any
// backpack of the table, opened from a description, its text translated
// for the character ROM unless the handle takes bytes.
#include <array>
#include <cerrno>
#include <cstdio>

#include "api/api_support.h"
#include "display/display_description.h"
#include "display/display_open.h"
#include "support/export.h"
#include "periph.h"
#include "display/rom_a00.h"

namespace periph {
namespace {

constexpr const char *kWho = "LCD";

// Parses the description, works out which addresses to try, and opens the display there. A failure
// leaves its message in the error record and returns a negative value.
int openLcd(const char *text) {
    emptyLastError();
    if (text == nullptr) {
        periph::recordError("LCD description is null");
        return -1;
    }
    char error[kLastErrorCapacity];
    const std::optional<DisplayDescription> description = parseDisplayDescription(text, error);
    if (!description) {
        // Passed through %s so that a percent sign in the parser's message is not taken for a
        // conversion.
        periph::recordError("%s", error);
        return -1;
    }
    // Named in full: opened as it stands once a read shows nothing against
    // it. Else located, reading only.
    const BackpackRow *backpack = description->backpack;
    // Needs both parts: a description with only a backpack or only an address is still located.
    const bool named = backpack != nullptr && description->address.has_value();
    // The span below points at this local, so it has to live until openDisplay returns. The 0 is
    // never tried, as the span then comes from a table instead.
    const std::uint16_t address = description->address.value_or(0);
    // A given address is the only one tried. Without it the backpack's own addresses are used, and
    // with neither the PCF8574 ones.
    std::span<const std::uint16_t> addresses =
        description->address ? std::span<const std::uint16_t>(&address, 1)
        : backpack != nullptr ? backpack->addresses
                              : std::span<const std::uint16_t>(periphtables::kPcf8574Addresses);
    // `backpack` is still null here when the description named none.
    const int handle = openDisplay({kWho, description->bus, backpack, addresses, !named, description->geometry,
                                    description->text == DisplayDescription::Text::Raw, named,
                                    description->scrubPeriod, description->keep, description->keepGlass,
                                    description->contrast});
    // errno is looked at only after a failure, since a successful open need not have set it.
    if (handle < 0 && description->meantAddress && (errno == ENXIO || errno == EREMOTEIO)) {
        // Nothing answered at the address as written: it reads as a hex one.
        const int error = errno;
        // A copy, because recordError writes to the very record that getLastError points to.
        std::array<char, kLastErrorCapacity> message{};
        std::snprintf(message.data(), message.size(), "%s", getLastError());
        periph::recordError("%s; did you mean 0x%02X?", message.data(), *description->meantAddress);
        keepErrno(error);
    }
    return handle;
}

// Called with the display's lock held. Raw text goes out as it is; other text is first turned into
// character ROM codes, cut at the end of the line.
int writeText(Display &display, bool raw, int column, int line, const char *text) {
    if (!validPosition(display, column, line, kWho)) {
        return -1;
    }
    if (text == nullptr) {
        periph::recordError("LCD text for line %d is null", line);
        return -1;
    }
    if (raw) {
        return reported(display, display.write(column, line, text), kWho);
    }
    // The cells up to the end of the line, and a terminating zero (A00 has
    // no code 0 for a glyph of text).
    std::array<std::uint8_t, kMaxColumns> codes{};
    // validPosition has made sure that column is below columns, so this is at least 1: column 12
    // of 16 leaves 4 cells.
    const auto room = static_cast<std::size_t>(display.geometry().columns - column);
    // The min keeps the loop below within the codes that have room, whatever count toA00 returns.
    const std::size_t glyphs = std::min(toA00(text, std::span(codes).first(room)), room);
    // One cell more than the longest line, so a zero still ends the text when every column is
    // filled.
    std::array<char, kMaxColumns + 1> cells{};
    for (std::size_t i = 0; i < glyphs; ++i) {
        cells[i] = static_cast<char>(codes[i]);
    }
    return reported(display, display.write(column, line, cells.data()), kWho);
}

} // namespace
} // namespace periph

using periph::Display;
using periph::kWho;

PERIPH_API int LCDOpen(const char *description) { return periph::openLcd(description); }

PERIPH_API int LCDWrite(int handle, int column, int line, const char *text) {
    // `raw` belongs to the handle, not to the display, so it comes from the handle lookup.
    return periph::withDisplay(handle, kWho, [&](Display &display, bool raw) {
        return periph::writeText(display, raw, column, line, text);
    });
}

PERIPH_API int LCDClear(int handle) {
    return periph::withDisplay(handle, kWho, [](Display &display, bool) {
        return periph::reported(display, display.clear(), kWho);
    });
}

PERIPH_API int LCDClose(int handle) { return periph::releaseHandle(handle, kWho); }

PERIPH_API int LCDSetCursor(int handle, int column, int line, int mode) {
    return periph::withDisplay(handle, kWho, [&](Display &display, bool) {
        // The position has to be valid even when the mode hides the cursor.
        if (!periph::validPosition(display, column, line, kWho)) {
            return -1;
        }
        if (mode < 0 || mode > (LCD_CURSOR_LINE | LCD_CURSOR_BLINK)) {
            periph::recordError("LCD cursor mode %d unknown (LCD_CURSOR_HIDDEN, LCD_CURSOR_LINE, LCD_CURSOR_BLINK or both)",
                         mode);
            return -1;
        }
        // The API's mode bits are mapped one by one to the controller's, so the two sets need not
        // share values; a hidden cursor gives 0.
        const auto bits = static_cast<std::uint8_t>(((mode & LCD_CURSOR_LINE) ? periph::hd44780::kCursorOn : 0) |
                                                    ((mode & LCD_CURSOR_BLINK) ? periph::hd44780::kCursorBlink : 0));
        return periph::reported(display, display.setCursor(column, line, bits), kWho);
    });
}

PERIPH_API int LCDSetColor(int handle, int red, int green, int blue) {
    return periph::withDisplay(handle, kWho, [&](Display &display, bool) {
        const int values[] = {red, green, blue};
        const char *const names[] = {"red", "green", "blue"};
        // Has to come before the bits are combined: a red of 2 would land on green's bit.
        for (int i = 0; i < 3; ++i) {
            if (values[i] != 0 && values[i] != 1) {
                periph::recordError("LCD colour: %s is %d; each of red, green and blue is 0 or 1", names[i], values[i]);
                return -1;
            }
        }
        // Red is bit 0, green bit 1 and blue bit 2, so red with blue gives 1 | 0 | 4 = 5.
        const auto colour = static_cast<unsigned>(red | green << 1 | blue << 2);
        return periph::reported(display, display.setColour(colour), kWho);
    });
}

// Stays out of withDisplay for the same reason as LCD1602GetKey: sampleKeys does its own locking
// around the wait.
PERIPH_API int LCDGetKeys(int handle) {
    periph::emptyLastError();
    bool raw = false;
    const std::shared_ptr<Display> display = periph::displayOf(handle, kWho, raw);
    if (!display) {
        return -1;
    }
    if (!display->hasKeys()) {
        // The name is printed by its length, so it needs no terminating zero.
        periph::recordError("LCD on /dev/i2c-%d at 0x%02X (%.*s) has no keys", display->busNumber(), display->address(),
                     static_cast<int>(display->backpack().name.size()), display->backpack().name.data());
        return -1;
    }
    const int levels = periph::sampleKeys(*display, kWho);
    // Caught before the inversion, since ~-1 is 0 and a failed read would pass for no key pressed.
    if (levels < 0) {
        return -1;
    }
    // Turns 0 = pressed into 1 = pressed and clears the bits above the last key. With four keys,
    // levels 1101 become 0010: the second key is down.
    return ~levels & ((1 << display->backpack().keys.count) - 1);
}

PERIPH_API int LCDDescribe(int handle, char *buffer, int size) {
    // The `false` at the end of this call marks it as one that only asks, so a forked child starts
    // no keeper by describing a display.
    return periph::withDisplay(handle, kWho, [&](Display &display, bool raw) {
        // A negative size must not get as far as the cast below, where it would become a huge one.
        if (buffer == nullptr || size <= 0) {
            periph::recordError("LCD description buffer is null or has no room (size %d)", size);
            return -1;
        }
        const int length =
            periph::formatDisplayDescription(periph::describedAs(display, raw), {buffer, static_cast<std::size_t>(size)});
        // The length leaves out the terminating zero: 20 characters do not fit a size of 20, and
        // the message then asks for 21.
        if (length >= size) {
            // Leaves an empty string rather than a cut description that could be taken for a whole
            // one.
            buffer[0] = '\0';
            periph::recordError("LCD description buffer of %d bytes is too small: it needs %d", size, length + 1);
            return -1;
        }
        return 0;
    }, false);
}

PERIPH_API int LCDSetBacklight(int handle, int on) {
    return periph::withDisplay(handle, kWho, [&](Display &display, bool) {
        return periph::reported(display, display.setBacklight(on != 0), kWho);
    });
}

PERIPH_API int LCDDefineChar(int handle, int slot, const unsigned char rows[8]) {
    return periph::withDisplay(handle, kWho, [&](Display &display, bool) {
        // Only the low five bits of a row count, so 0xFF defines the same dots as 0x1F.
        return periph::defineChar(display, slot, rows, kWho);
    });
}

PERIPH_API int LCDSetDisplay(int handle, int on) {
    return periph::withDisplay(handle, kWho, [&](Display &display, bool) {
        // Any value but 0 switches the display on, negative ones included.
        return periph::reported(display, display.setDisplayOn(on != 0), kWho);
    });
}
