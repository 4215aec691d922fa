// SPDX-License-Identifier: MIT
// The display functions (LCD1602 and LCD, descriptions included) with
// arbitrary handles, lines, columns and texts of any bytes and lengths,
// against the device models on a simulated bus, with
// unplugs, power cycles and NACKs mixed in. Results must be the contract's
// (-1 with a message on failure), text must land where it was written, and
// the models may flag no protocol violation unless a fault came first.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "mcp23017_model.h"
#include "pcf8574_model.h"
#include "fuzz_check.h"
#include "hd44780_model.h"
#include <glib.h>

#include "periph.h"
#include "virtual_i2c_bus.h"

namespace {

constexpr int kBus = 1;
constexpr int kEmptyBus = 2;

struct Board {
    periphsim::Testbed testbed;
    periphsim::ViolationLog violations;
    periphsim::Mcp23017Model keys{violations, "keys"};
    periphsim::Pcf8574Model plain{violations, "plain", 0x27};
    // After the models, so the buses go first.
    periphsim::VirtualI2cBus bus{testbed, kBus};
    periphsim::VirtualI2cBus emptyBus{testbed, kEmptyBus}; // a bus without displays
    Board() {
        // umockdev's server reports what it could not serve as a
        // GLib-CRITICAL: a finding, not noise.
        g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL);
        bus.attach(keys);
        bus.attach(plain);
    }
};

Board &board() {
    static Board instance;
    return instance;
}

struct Open {
    int handle;
    bool withKeys;
    bool described = false; // opened by a description: its geometry is its own
};

// Descriptions on the test bed's buses only (a /dev path that does not
// exist costs umockdev's preload an entry for good), the rest fuzzed.
const char *const kDescriptions[] = {"1", "1:0x27", "1:0x20:keys", "1:auto:pcf8574:20x4", "1:0x27:pcf8574:16x2:raw",
                                     "2:auto", "1:0x20:plate", "1:auto:mcp23008:8x2", "1:0x3f:pcf8574:40x2"};

// The result of a call that reports 0 or -1: its record must say so.
void checkResult(int result) {
    check(result == 0 || result == -1);
    check((result == -1) == (getLastError()[0] != '\0'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    Board &b = board();
    FuzzedDataProvider data(bytes, size);
    std::vector<Open> open;
    bool faulted = false;
    bool poweredUp = false; // a display came up during this input
    const std::size_t violationsBefore = b.violations.count();
    auto anyHandle = [&]() {
        if (!open.empty() && data.ConsumeBool()) {
            return open[data.ConsumeIntegralInRange<std::size_t>(0, open.size() - 1)].handle;
        }
        return data.ConsumeIntegral<int>() % 12;
    };
    for (int step = 0; step < 24 && data.remaining_bytes() > 0; ++step) {
        switch (data.ConsumeIntegralInRange(0, 15)) {
        case 0: {
            const bool withKeys = data.ConsumeBool();
            // No bus numbers without a node: umockdev's preload keeps an entry
            // for every failed open of a /dev path and aborts after a few
            // hundred. Missing buses are covered by the unit tests. Any
            // negative number (never opened) is fair game.
            static const int buses[] = {kBus, kBus, kBus, kEmptyBus};
            const int choice = data.ConsumeIntegralInRange(0, 4);
            const int bus = choice < 4 ? buses[choice] : -1 - (data.ConsumeIntegral<int>() & 0x7FFFFFFF);
            const int handle = withKeys ? LCD1602KeyInit(bus) : LCD1602Init(bus);
            check(handle >= -1); // a handle is opaque: a slot and its generation
            check((handle == -1) == (getLastError()[0] != '\0'));
            if (handle >= 0) {
                open.push_back({handle, withKeys});
            }
            break;
        }
        case 1:
            checkResult(data.ConsumeBool() ? LCD1602Clear(anyHandle()) : LCD1602KeyClear(anyHandle()));
            break;
        case 2: {
            const std::string line0 = data.ConsumeRandomLengthString(40);
            const std::string line1 = data.ConsumeRandomLengthString(40);
            const bool null0 = data.ConsumeIntegralInRange(0, 9) == 0;
            checkResult(LCD1602DispLines(anyHandle(), null0 ? nullptr : line0.c_str(), line1.c_str()));
            break;
        }
        case 3: {
            const int handle = anyHandle();
            const int column = data.ConsumeIntegralInRange(-3, 19);
            const int line = data.ConsumeIntegralInRange(-2, 3);
            const std::string text = data.ConsumeRandomLengthString(40);
            const bool nullText = data.ConsumeIntegralInRange(0, 9) == 0;
            const int result = LCD1602KeyDispStr(handle, column, line, nullText ? nullptr : text.c_str());
            checkResult(result);
            const auto known = std::find_if(open.begin(), open.end(), [&](const Open &o) { return o.handle == handle; });
            if (result == 0 && !faulted && known != open.end() && !known->described) {
                // The text (up to its NUL, clipped at column 15) is on the display.
                const std::string shown(text.c_str());
                const std::size_t visible = std::min<std::size_t>(shown.size(), static_cast<std::size_t>(16 - column));
                std::string onDisplay;
                b.bus.inspect([&] {
                    onDisplay = (known->withKeys ? b.keys.lcd() : b.plain.lcd()).visibleLine(line);
                });
                check(onDisplay.compare(static_cast<std::size_t>(column), visible, shown, 0, visible) == 0);
            }
            break;
        }
        case 4: {
            const int handle = anyHandle();
            const int keys = LCD1602GetKey(handle);
            check(keys >= -1 && keys <= 31);
            check((keys == -1) == (getLastError()[0] != '\0'));
            break;
        }
        case 5: {
            const int handle = anyHandle();
            checkResult(LCD1602DeInit(handle));
            open.erase(std::remove_if(open.begin(), open.end(), [&](const Open &o) { return o.handle == handle; }),
                       open.end());
            break;
        }
        case 6:
            b.keys.setKey(data.ConsumeIntegralInRange(0, 4), data.ConsumeBool());
            break;
        case 7:
            faulted = true;
            poweredUp = true; // at the latest when plugged back in below
            b.bus.setPlugged(data.ConsumeBool() ? 0x20 : 0x27, data.ConsumeBool());
            break;
        case 8:
            faulted = true;
            poweredUp = true;
            b.bus.powerCycle(data.ConsumeBool() ? 0x20 : 0x27);
            break;
        case 9: {
            unsigned char rows[8];
            for (unsigned char &row : rows) {
                row = data.ConsumeIntegral<unsigned char>();
            }
            const bool nullRows = data.ConsumeIntegralInRange(0, 9) == 0;
            checkResult(LCD1602DefineChar(anyHandle(), data.ConsumeIntegralInRange(-2, 9), nullRows ? nullptr : rows));
            break;
        }
        case 10:
            checkResult(LCD1602SetBacklight(anyHandle(), data.ConsumeIntegral<int>()));
            break;
        case 11: {
            std::string description;
            if (data.ConsumeBool()) {
                description = kDescriptions[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kDescriptions) - 1)];
            } else {
                description = (data.ConsumeBool() ? "1:" : "2:") + data.ConsumeRandomLengthString(30);
            }
            const int handle = LCDOpen(description.c_str());
            check(handle >= -1); // a handle is opaque: a slot and its generation
            check((handle == -1) == (getLastError()[0] != '\0'));
            if (handle >= 0) {
                open.push_back({handle, false, true});
                // A description may name a backpack that is not the one
                // there (the plate's wiring on the display with keys, an MCP
                // on the PCF8574): the models then see a wiring they do not
                // have, and may flag it.
                char described[64];
                check(LCDDescribe(handle, described, sizeof described) == 0);
                const std::string opened(described);
                faulted = faulted || (opened.rfind("1:0x20:keys:", 0) != 0 && opened.rfind("1:0x27:pcf8574:", 0) != 0);
            }
            break;
        }
        case 12: {
            const std::string text = data.ConsumeRandomLengthString(60);
            const int column = data.ConsumeIntegralInRange(-3, 41);
            const int line = data.ConsumeIntegralInRange(-2, 5);
            checkResult(LCDWrite(anyHandle(), column, line, data.ConsumeIntegralInRange(0, 9) == 0 ? nullptr : text.c_str()));
            break;
        }
        case 13:
            if (data.ConsumeBool()) {
                checkResult(LCDSetCursor(anyHandle(), data.ConsumeIntegralInRange(-2, 41), data.ConsumeIntegralInRange(-2, 5),
                                         data.ConsumeIntegralInRange(-1, 4)));
            } else {
                checkResult(LCDSetColor(anyHandle(), data.ConsumeIntegralInRange(-1, 2), data.ConsumeIntegralInRange(-1, 2),
                                        data.ConsumeIntegralInRange(-1, 2)));
            }
            break;
        case 14: {
            char described[64];
            const int room = data.ConsumeIntegralInRange(-1, 64);
            const int result = LCDDescribe(anyHandle(), data.ConsumeIntegralInRange(0, 9) == 0 ? nullptr : described, room);
            checkResult(result);
            check(result != 0 || std::strlen(described) < static_cast<std::size_t>(room));
            const int keys = LCDGetKeys(anyHandle());
            check(keys >= -1 && keys <= 31);
            check((keys == -1) == (getLastError()[0] != '\0'));
            break;
        }
        default:
            faulted = true;
            b.bus.failNextTransfers(data.ConsumeIntegralInRange(1, 3));
            break;
        }
    }
    // Each input starts from nothing: release what it opened, plug back in.
    for (const Open &o : open) {
        LCD1602DeInit(o.handle);
    }
    b.bus.setPlugged(0x20, true);
    b.bus.setPlugged(0x27, true);
    b.bus.failNextTransfers(0);
    if (poweredUp) {
        // A display that came up here may have been written since, so that
        // nothing on the bus can tell it is still settling; the next input
        // starts with displays that have had power longer than that.
        std::this_thread::sleep_for(std::chrono::microseconds(periphsim::Hd44780Model::kPowerOnSettle));
    }
    if (!faulted) {
        const std::vector<periphsim::Violation> flagged = b.violations.all();
        for (std::size_t i = violationsBefore; i < flagged.size(); ++i) {
            std::fprintf(stderr, "violation on %s at %lld us: %s\n", flagged[i].device.c_str(),
                         static_cast<long long>(flagged[i].at), flagged[i].what.c_str());
        }
        check(flagged.size() == violationsBefore);
    }
    b.violations.clear();
    return 0;
}
