// SPDX-License-Identifier: MIT
// The LCD1602 functions of the C API over Display: a table of open
// displays, argument checks and the recorded messages.
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>

#include "board.h"
#include "display.h"
#include "display_handles.h"
#include "display_addresses.h"
#include "display_geometry.h"
#include "export.h"
#include "i2c_route.h"
#include "last_error.h"
#include "periph.h"
#include "sleeper.h"

namespace periph {
namespace {

void recordFailure(const Display &display, const Status &status) {
    setLastError("LCD1602 on /dev/i2c-%d at 0x%02X: %s: %s(%d)", display.busNumber(), display.address(),
                 status.step(), ErrorText(status.error()).c_str(), status.error());
}

// The addresses a display of this kind is looked for at.
std::span<const std::uint16_t> addressesOf(ExpanderKind kind) {
    return kind == ExpanderKind::Pcf8574 ? std::span<const std::uint16_t>(kPlainDisplayAddresses)
                                         : std::span<const std::uint16_t>(kKeysDisplayAddresses);
}

// What went wrong opening a display, and what to do about it.
void recordOpenFailure(const I2cRoute &route, ExpanderKind kind, const Status &status) {
    char message[kLastErrorCapacity];
    describeOpenFailure(message, route, addressesOf(kind), activeBoard(), status.step(), status.error());
    setLastError("%s", message);
}

int openDisplay(int bus, ExpanderKind kind) {
    periph::emptyLastError();
    DisplayHandles &handles = displayHandles();
    // Only an Init takes a handle, so the one found stays free until assigned.
    std::lock_guard opening(handles.openMutex());
    const int handle = handles.freeHandle();
    if (handle < 0) {
        setLastError("LCD1602 on /dev/i2c-%d: all %d display handles are in use", bus, DisplayHandles::kMaxHandles);
        return -1;
    }
    const BoardType *board = activeBoard();
    const I2cRoute route = routeInterface(bus, board != nullptr ? board->headerI2cBus : -1);
    if (route.bus < 0) {
        recordOpenFailure(route, kind, Status::done());
        return -1;
    }
    try {
        // The same display opened again: another handle on it, initialised
        // again as an Init always does.
        // A node of that number made anew (a driver reloaded) is another bus.
        const BusNode node = busNode(route.bus);
        std::shared_ptr<Display> display = node == BusNode{} ? nullptr : handles.find(node, kind);
        Status status = Status::done();
        if (display) {
            std::lock_guard lock(display->mutex());
            status = display->initialise();
        } else {
            status = Display::open(route.bus, kind, display);
        }
        if (status.failed()) {
            recordOpenFailure(route, kind, status);
            return -1;
        }
        handles.assign(handle, std::move(display));
    } catch (const std::bad_alloc &) {
        setLastError("LCD1602 on /dev/i2c-%d: out of memory", route.bus);
        return -1;
    }
    return handle;
}

// The display of `handle`, or nullptr with the message recorded.
std::shared_ptr<Display> displayOf(int handle) {
    std::shared_ptr<Display> display = displayHandles().get(handle);
    if (!display) {
        setLastError("Unknown LCD1602 handle %d", handle);
    }
    return display;
}

// Runs `operation` on the display of `handle`, holding that display alone.
template <typename Operation> int withDisplay(int handle, Operation operation) {
    periph::emptyLastError();
    const std::shared_ptr<Display> display = displayOf(handle);
    if (!display) {
        return -1;
    }
    std::lock_guard lock(display->mutex());
    return operation(*display);
}

// The result of a display operation for the C API.
int reported(const Display &display, const Status &status) {
    if (status.failed()) {
        recordFailure(display, status);
        return -1;
    }
    return 0;
}

int writeText(Display &display, int column, int line, const char *text) {
    const DisplayGeometry &geometry = display.geometry();
    if (line < 0 || line >= geometry.lines) {
        setLastError(geometry.lines == 2 ? "LCD1602 line %d out of range (0 or %d)" : "LCD1602 line %d out of range (0 to %d)",
                     line, geometry.lines - 1);
        return -1;
    }
    if (column < 0 || column >= geometry.columns) {
        setLastError("LCD1602 column %d out of range (0 to %d)", column, geometry.columns - 1);
        return -1;
    }
    if (text == nullptr) {
        setLastError("LCD1602 text for line %d is null", line);
        return -1;
    }
    return reported(display, display.write(column, line, text));
}

} // namespace
} // namespace periph

using periph::Display;

PERIPH_API int LCD1602Init(int bus) { return periph::openDisplay(bus, periph::ExpanderKind::Pcf8574); }

PERIPH_API int LCD1602KeyInit(int bus) { return periph::openDisplay(bus, periph::ExpanderKind::Mcp23017); }

PERIPH_API int LCD1602Clear(int handle) {
    return periph::withDisplay(handle, [](Display &display) { return periph::reported(display, display.clear()); });
}

PERIPH_API int LCD1602KeyClear(int handle) { return LCD1602Clear(handle); }

PERIPH_API int LCD1602DispLines(int handle, const char *line0, const char *line1) {
    return periph::withDisplay(handle, [&](Display &display) {
        if (line0 == nullptr || line1 == nullptr) {
            setLastError("LCD1602 text for line %d is null", line0 == nullptr ? 0 : 1);
            return -1;
        }
        return periph::reported(display, display.showLines(line0, line1));
    });
}

PERIPH_API int LCD1602KeyDispStr(int handle, int column, int line, const char *text) {
    return periph::withDisplay(handle,
                               [&](Display &display) { return periph::writeText(display, column, line, text); });
}

PERIPH_API int LCD1602GetKey(int handle) {
    periph::emptyLastError();
    const std::shared_ptr<Display> display = periph::displayOf(handle);
    if (!display) {
        return -1;
    }
    if (!display->hasKeys()) {
        setLastError("LCD1602 on /dev/i2c-%d has no keys", display->busNumber());
        return -1;
    }
    // The wait for the next sample is spent without the display's lock, so
    // a thread writing to it meanwhile is not held up.
    for (;;) {
        std::unique_lock lock(display->mutex());
        if (const std::chrono::microseconds wait = display->untilKeySample(); wait.count() > 0) {
            lock.unlock();
            periph::sleepAtLeast(wait);
            continue;
        }
        std::uint8_t levels = 0;
        if (periph::reported(*display, display->readKeys(levels)) != 0) {
            return -1;
        }
        return static_cast<int>(levels);
    }
}

PERIPH_API int LCD1602SetBacklight(int handle, int on) {
    return periph::withDisplay(handle,
                               [&](Display &display) { return periph::reported(display, display.setBacklight(on != 0)); });
}

PERIPH_API int LCD1602DefineChar(int handle, int slot, const unsigned char rows[8]) {
    return periph::withDisplay(handle, [&](Display &display) {
        if (slot < 0 || slot >= periph::ScreenCopy::kGlyphs) {
            setLastError("LCD1602 character slot %d out of range (0 to %d)", slot, periph::ScreenCopy::kGlyphs - 1);
            return -1;
        }
        if (rows == nullptr) {
            setLastError("LCD1602 rows for character slot %d are null", slot);
            return -1;
        }
        periph::ScreenCopy::Glyph glyph;
        for (std::size_t row = 0; row < glyph.size(); ++row) {
            glyph[row] = rows[row] & 0x1F; // five dots a row
        }
        return periph::reported(display, display.defineChar(slot, glyph));
    });
}

PERIPH_API int LCD1602DeInit(int handle) {
    // Releasing the last handle closes the bus descriptor (once the last
    // call still running on the display is done): the display keeps its text.
    periph::emptyLastError();
    if (!periph::displayHandles().release(handle)) {
        setLastError("Unknown LCD1602 handle %d", handle);
        return -1;
    }
    return 0;
}
