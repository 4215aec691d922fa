// SPDX-License-Identifier: MIT
// The LCD1602 functions of the C API: a 16x2 display on the PCF8574
// backpack at its factory addresses, or this board's display with keys;
// any handle of the LCD functions is taken too. Text is bytes.
#include "api/api_support.h"
#include "backpack/backpack_pins.h"
#include "display/display_open.h"
#include "support/export.h"
#include "periph.h"

namespace periph {
namespace {

// Goes into the messages of the shared helpers, so a failure here reads apart from one of the LCD
// functions, though both look handles up in the same table.
constexpr const char *kWho = "LCD1602";

// The last `true` is the raw-text flag that openLcd fills from its description: an LCDWrite on a
// handle opened here sends its bytes untranslated.
int openLcd1602(int bus, const BackpackRow &backpack, std::span<const std::uint16_t> addresses) {
    return openDisplay({kWho, bus, &backpack, addresses, false, &k16x2, true});
}

// Called with the display's lock held. The text goes out as bytes even on a handle whose LCDWrite
// would translate it.
int writeText(Display &display, int column, int line, const char *text) {
    if (!validPosition(display, column, line, kWho)) {
        return -1;
    }
    if (text == nullptr) {
        periph::recordError("LCD1602 text for line %d is null", line);
        return -1;
    }
    return reported(display, display.write(column, line, text), kWho);
}

} // namespace
} // namespace periph

using periph::Display;
using periph::kWho;

PERIPH_API int LCD1602Init(int bus) {
    return periph::openLcd1602(bus, periphtables::backpackNamed("pcf8574"), periphtables::kPcf8574FactoryAddresses);
}

PERIPH_API int LCD1602KeyInit(int bus) {
    return periph::openLcd1602(bus, periphtables::backpackNamed("keys"), periphtables::kKeysDisplayAddresses);
}

PERIPH_API int LCD1602Clear(int handle) {
    return periph::withDisplay(handle, kWho, [](Display &display, bool) {
        return periph::reported(display, display.clear(), kWho);
    });
}

PERIPH_API int LCD1602KeyClear(int handle) { return LCD1602Clear(handle); }

PERIPH_API int LCD1602DispLines(int handle, const char *line0, const char *line1) {
    return periph::withDisplay(handle, kWho, [&](Display &display, bool) {
        // Both lines are checked before either is shown, so a null line1 leaves line0 unwritten
        // too.
        if (line0 == nullptr || line1 == nullptr) {
            periph::recordError("LCD1602 text for line %d is null", line0 == nullptr ? 0 : 1);
            return -1;
        }
        return periph::reported(display, display.showLines(line0, line1), kWho);
    });
}

PERIPH_API int LCD1602KeyDispStr(int handle, int column, int line, const char *text) {
    return periph::withDisplay(handle, kWho, [&](Display &display, bool) {
        return periph::writeText(display, column, line, text);
    });
}

// Not through withDisplay, which would hold the display's lock for the whole call: sampleKeys
// takes that lock itself and lets go of it while it waits. The shared pointer keeps the display
// alive meanwhile, even if another thread releases the handle.
PERIPH_API int LCD1602GetKey(int handle) {
    periph::emptyLastError();
    bool raw = false;
    const std::shared_ptr<Display> display = periph::displayOf(handle, kWho, raw);
    if (!display) {
        return -1;
    }
    if (!display->hasKeys()) {
        periph::recordError("LCD1602 on /dev/i2c-%d has no keys", display->busNumber());
        return -1;
    }
    // The levels go back as read, a pressed key being a 0 bit, the opposite of LCDGetKeys.
    return periph::sampleKeys(*display, kWho);
}

PERIPH_API int LCD1602SetBacklight(int handle, int on) {
    return periph::withDisplay(handle, kWho, [&](Display &display, bool) {
        return periph::reported(display, display.setBacklight(on != 0), kWho);
    });
}

PERIPH_API int LCD1602DefineChar(int handle, int slot, const unsigned char rows[8]) {
    return periph::withDisplay(handle, kWho, [&](Display &display, bool) {
        return periph::defineChar(display, slot, rows, kWho);
    });
}

PERIPH_API int LCD1602DeInit(int handle) { return periph::releaseHandle(handle, kWho); }
