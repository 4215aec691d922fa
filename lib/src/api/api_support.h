// SPDX-License-Identifier: MIT
// What the C API's display functions share: the handle table lookup, the
// display's own lock around an operation, and the recorded message for a
// failed one. `who` names the functions in messages: "LCD1602", "LCD".
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "display/display.h"
#include "display/display_handles.h"
#include "display/display_keeper.h"
#include "support/last_error.h"
#include "periph.h"
#include "support/sleeper.h"

namespace periph {

// The display of `handle`, or nullptr with the message recorded.
inline std::shared_ptr<Display> displayOf(int handle, const char *who, bool &raw) {
    std::shared_ptr<Display> display = displayHandles().get(handle, raw);
    if (!display) {
        periph::recordError("Unknown %s handle %d", who, handle);
    }
    return display;
}

// The result of a display operation for the C API.
inline int reported(const Display &display, const Status &status, const char *who) {
    if (status.failed()) {
        periph::recordError("%s on /dev/i2c-%d at 0x%02X: %s: %s(%d)", who, display.busNumber(), display.address(),
                     stepText(status.step()), ErrorText(status.error()).c_str(), status.error());
        keepErrno(status.error());
        return -1;
    }
    return 0;
}

// Runs `operation(display, raw)` on the display of `handle`, holding that
// display alone. A kept display gets a keeper of this process's own at the
// first call that `drives` it (a forked child's): a call that only asks
// what the display is starts no thread of transfers.
template <typename Operation> int withDisplay(int handle, const char *who, Operation operation, bool drives = true) {
    emptyLastError();
    bool raw = false;
    const std::shared_ptr<Display> display = displayOf(handle, who, raw);
    if (!display) {
        return -1;
    }
    if (drives && display->kept()) {
        keepDisplayHere(*display); // a forked child's first call
    }
    std::lock_guard lock(display->mutex());
    if (drives) {
        display->driveFromThisProcess();
    }
    return operation(*display, raw);
}

// Releases `handle`, which becomes unknown. Releasing a display's last
// handle closes its bus descriptor (once the last call still running on it
// is done); the display keeps its text.
inline int releaseHandle(int handle, const char *who) {
    emptyLastError();
    if (!displayHandles().release(handle)) {
        periph::recordError("Unknown %s handle %d", who, handle);
        return -1;
    }
    return 0;
}

// Samples the keys of `display` at their pace: the wait for the next
// sample is spent without the display's lock, so a thread writing to it
// meanwhile is not held up. The levels, 0 = pressed, or -1.
inline int sampleKeys(Display &display, const char *who) {
    if (display.kept()) {
        keepDisplayHere(display); // a forked child's first call
    }
    for (;;) {
        std::unique_lock lock(display.mutex());
        display.driveFromThisProcess();
        if (const std::chrono::microseconds wait = display.untilKeySample(); wait.count() > 0) {
            lock.unlock();
            sleepAtLeast(wait);
            continue;
        }
        std::uint8_t levels = 0;
        if (reported(display, display.readKeys(levels), who) != 0) {
            return -1;
        }
        return static_cast<int>(levels);
    }
}

// Checks a cell position against the display's geometry, recording why not.
inline bool validPosition(const Display &display, int column, int line, const char *who) {
    const DisplayGeometry &geometry = display.geometry();
    if (line < 0 || line >= geometry.lines) {
        if (geometry.lines == 1) {
            periph::recordError("%s line %d out of range (a one-line display has line 0 only)", who, line);
        } else {
            periph::recordError(geometry.lines == 2 ? "%s line %d out of range (0 or %d)" : "%s line %d out of range (0 to %d)",
                         who, line, geometry.lines - 1);
        }
        return false;
    }
    if (column < 0 || column >= geometry.columns) {
        periph::recordError("%s column %d out of range (0 to %d)", who, column, geometry.columns - 1);
        return false;
    }
    return true;
}

// Defines custom character `slot` from the caller's eight rows, five dots
// each.
inline int defineChar(Display &display, int slot, const unsigned char rows[8], const char *who) {
    if (slot < 0 || slot >= ScreenCopy::kGlyphs) {
        periph::recordError("%s character slot %d out of range (0 to %d)", who, slot, ScreenCopy::kGlyphs - 1);
        return -1;
    }
    if (rows == nullptr) {
        periph::recordError("%s rows for character slot %d are null", who, slot);
        return -1;
    }
    ScreenCopy::Glyph glyph;
    for (std::size_t row = 0; row < glyph.size(); ++row) {
        glyph[row] = rows[row] & 0x1F; // five dots a row
    }
    return reported(display, display.defineChar(slot, glyph), who);
}

} // namespace periph
