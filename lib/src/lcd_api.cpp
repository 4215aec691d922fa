// The LCD1602 functions of the C API over Display: a table of open
// displays, argument checks and the recorded messages.
#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>

#include "display.h"
#include "export.h"
#include "last_error.h"
#include "periph.h"

namespace periph {
namespace {

constexpr int kMaxDisplays = 8;

struct DisplayTable {
    std::mutex mutex;
    std::array<std::unique_ptr<Display>, kMaxDisplays> slots;
};

DisplayTable &table() {
    static DisplayTable displays;
    return displays;
}

void recordFailure(const Display &display, const Status &status) {
    setLastError("LCD1602 on /dev/i2c-%d at 0x%02X: %s: %s(%d)", display.busNumber(), display.address(),
                 status.step, ErrorText(status.error).c_str(), status.error);
}

int openDisplay(int bus, ExpanderKind kind) {
    periph::emptyLastError();
    DisplayTable &displays = table();
    std::lock_guard lock(displays.mutex);
    std::unique_ptr<Display> *free = nullptr;
    for (auto &slot : displays.slots) {
        if (!slot) {
            free = &slot;
            break;
        }
    }
    if (free == nullptr) {
        setLastError("LCD1602 on /dev/i2c-%d: all %d display handles are in use", bus, kMaxDisplays);
        return -1;
    }
    std::unique_ptr<Display> display;
    Status status;
    try {
        status = Display::open(bus, kind, display);
    } catch (const std::bad_alloc &) {
        status = {ENOMEM, "out of memory"};
    }
    if (status) {
        setLastError("LCD1602 on /dev/i2c-%d: %s: %s(%d)", bus, status.step, ErrorText(status.error).c_str(),
                     status.error);
        return -1;
    }
    *free = std::move(display);
    return static_cast<int>(free - displays.slots.data());
}

// Runs `operation` on the table slot of `handle`, with the table locked.
template <typename Operation> int withSlot(int handle, Operation operation) {
    periph::emptyLastError();
    DisplayTable &displays = table();
    std::lock_guard lock(displays.mutex);
    if (handle < 0 || handle >= kMaxDisplays || !displays.slots[static_cast<std::size_t>(handle)]) {
        setLastError("Unknown LCD1602 handle %d", handle);
        return -1;
    }
    return operation(displays.slots[static_cast<std::size_t>(handle)]);
}

template <typename Operation> int withDisplay(int handle, Operation operation) {
    return withSlot(handle, [&](std::unique_ptr<Display> &slot) { return operation(*slot); });
}

int clearDisplay(int handle) {
    return withDisplay(handle, [](Display &display) {
        const Status status = display.clear();
        if (status) {
            periph::recordFailure(display, status);
            return -1;
        }
        return 0;
    });
}

int writeText(Display &display, int column, int line, const char *text) {
    if (line < 0 || line >= hd44780::kLines) {
        setLastError("LCD1602 line %d out of range (0 or 1)", line);
        return -1;
    }
    if (column < 0 || column >= hd44780::kColumns) {
        setLastError("LCD1602 column %d out of range (0 to %d)", column, hd44780::kColumns - 1);
        return -1;
    }
    if (text == nullptr) {
        setLastError("LCD1602 text for line %d is null", line);
        return -1;
    }
    const Status status = display.write(line, column, text);
    if (status) {
        recordFailure(display, status);
        return -1;
    }
    return 0;
}

} // namespace
} // namespace periph

using periph::Display;

PERIPH_API int LCD1602Init(int bus) { return periph::openDisplay(bus, periph::ExpanderKind::Pcf8574); }

PERIPH_API int LCD1602KeyInit(int bus) { return periph::openDisplay(bus, periph::ExpanderKind::Mcp23017); }

PERIPH_API int LCD1602Clear(int handle) { return periph::clearDisplay(handle); }

PERIPH_API int LCD1602KeyClear(int handle) { return periph::clearDisplay(handle); }

PERIPH_API int LCD1602DispLines(int handle, const char *line0, const char *line1) {
    return periph::withDisplay(handle, [&](Display &display) {
        if (line0 == nullptr || line1 == nullptr) {
            setLastError("LCD1602 text for line %d is null", line0 == nullptr ? 0 : 1);
            return -1;
        }
        const periph::Status status = display.showLines(line0, line1);
        if (status) {
            periph::recordFailure(display, status);
            return -1;
        }
        return 0;
    });
}

PERIPH_API int LCD1602KeyDispStr(int handle, int column, int line, const char *text) {
    return periph::withDisplay(handle,
                               [&](Display &display) { return periph::writeText(display, column, line, text); });
}

PERIPH_API int LCD1602GetKey(int handle) {
    return periph::withDisplay(handle, [](Display &display) {
        if (!display.hasKeys()) {
            setLastError("LCD1602 on /dev/i2c-%d has no keys", display.busNumber());
            return -1;
        }
        std::uint8_t levels = 0;
        const periph::Status status = display.readKeys(levels);
        if (status) {
            periph::recordFailure(display, status);
            return -1;
        }
        return static_cast<int>(levels);
    });
}

PERIPH_API int LCD1602DeInit(int handle) {
    // Closing the bus descriptor is all there is to it: the display keeps its text.
    return periph::withSlot(handle, [](std::unique_ptr<Display> &slot) {
        slot.reset();
        return 0;
    });
}
