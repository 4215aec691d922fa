// SPDX-License-Identifier: MIT
// What the common operations cost on the bus, each beside its physical
// minimum: bus bytes (the address bytes included, as boardsim counts them)
// and model time (each byte's 90 us at 100 kHz, plus the waits the library
// makes), on the same models boardsim runs. Byte counts are exact; model
// times vary by a few percent with the machine. Run with umockdev's preload
// (bench/figures does):
//   LD_PRELOAD=libumockdev-preload.so.0 build/release/bench/figures_bench
// Each benchmark's counters: "B" and "ms" what it costs now, "min_B" and
// "min_ms" the minimum (from the datasheets: the bytes the operation cannot
// do without, and the controller's own execution times). FIGURES_TRACE=1
// prints each transfer's data bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "backpacks.h"
#include "calibrated_bus.h"
#include "display_model.h"
#include "periph.h"
#include "virtual_i2c_bus.h"

namespace {

// One display on /dev/i2c-1, on a bus paced at 100 kHz as on the board, its
// controller long since powered.
struct Board {
    periphsim::Testbed testbed;
    periphsim::ViolationLog violations;
    periphsim::DisplayModel model;
    periphsim::VirtualI2cBus bus{testbed, 1, 100, true};

    Board(const char *backpack, std::uint16_t address)
        : model(periphsim::makeDisplayModel(*periphtables::findBackpack(backpack), violations, backpack, address)) {
        bus.attach(*model.device);
        if (model.companion) {
            bus.attach(*model.companion);
        }
        calibrate(bus);
        if (std::getenv("FIGURES_TRACE") != nullptr) { // where the bytes go: each transfer's data bytes
            bus.onTransfer([this] { std::fprintf(stderr, "transfer of %zu data bytes\n", bus.lastTransferBytes()); });
        }
    }

    std::uint64_t bytes() const {
        std::uint64_t all = 0;
        bus.inspect([&] { all = model.device->busBytes() + (model.companion ? model.companion->busBytes() : 0); });
        return all;
    }
    periphsim::Micros now() const {
        periphsim::Micros at = 0;
        bus.inspect([&] { at = bus.now(); });
        return at;
    }
    std::string line(int index) const {
        std::string text;
        bus.inspect([&] { text = model.lcd->visibleLine(index); });
        return text;
    }
};

// What `action` costs on `board`: its bytes and model time, added up.
// `cheapest`: the run that cost least, for an operation that a check or
// a slice of the scrub may ride along with now and then.
struct Cost {
    double bytes = 0, micros = 0;
    double cheapestBytes = 1e9, cheapestMicros = 1e9;
    int runs = 0;
    void add(const Board &board, const std::function<void()> &action) {
        const std::uint64_t bytesBefore = board.bytes();
        const periphsim::Micros start = board.now();
        action();
        const auto runBytes = static_cast<double>(board.bytes() - bytesBefore);
        const auto runMicros = static_cast<double>(board.now() - start);
        bytes += runBytes;
        micros += runMicros;
        if (runBytes < cheapestBytes || (runBytes == cheapestBytes && runMicros < cheapestMicros)) {
            cheapestBytes = runBytes;
            cheapestMicros = runMicros;
        }
        ++runs;
    }
};

void report(benchmark::State &state, const Cost &cost, double minBytes, double minMs, bool cheapest = false) {
    state.counters["B"] = cheapest ? cost.cheapestBytes : cost.bytes / cost.runs;
    state.counters["ms"] = (cheapest ? cost.cheapestMicros : cost.micros / cost.runs) / 1000.0;
    state.counters["min_B"] = minBytes;
    state.counters["min_ms"] = minMs;
}

void checkClean(benchmark::State &state, const Board &board, bool done) {
    if (!done || !board.violations.all().empty()) {
        state.SkipWithError("the display did not take it cleanly");
    }
}

// LCDOpen of a named backpack: the initialisation, with its clear, and the
// backlight on. The minimum is the function-set sequence that brings the
// controller into nibble step from any state, the modes and the clear, and
// the expander's own set-up, with the controller's waits between.
void OpenNamed(benchmark::State &state, const char *backpack, std::uint16_t address, const char *description,
               double minBytes, double minMs) {
    Cost cost;
    for (auto _ : state) {
        state.PauseTiming();
        Board board(backpack, address);
        state.ResumeTiming();
        int handle = -1;
        cost.add(board, [&] { handle = LCDOpen(description); });
        state.PauseTiming();
        checkClean(state, board, handle >= 0);
        LCDClose(handle);
        state.ResumeTiming();
    }
    report(state, cost, minBytes, minMs);
}
BENCHMARK_CAPTURE(OpenNamed, pcf8574_16x2, "pcf8574", 0x27, "1:0x27:pcf8574:16x2", 29, 8.4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(OpenNamed, plate_16x2, "plate", 0x20, "1:0x20:plate:16x2", 38, 9)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(OpenNamed, keys_16x2, "keys", 0x20, "1:0x20:keys:16x2", 38, 9)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// buttonmenu's page F2 drawn over its default page, from the key read that
// sees the press: the read, then its clear and two lines. The minimum sends
// only the cells that change, with no clear.
void KeyToPage(benchmark::State &state) {
    Board board("keys", 0x20);
    const int handle = LCD1602KeyInit(1);
    Cost cost;
    for (auto _ : state) {
        state.PauseTiming();
        LCD1602KeyClear(handle);
        LCD1602KeyDispStr(handle, 0, 0, "#Default");
        LCD1602KeyDispStr(handle, 0, 1, "12:00:00");
        board.bus.inspect([&] { board.model.keys->setKey(1, true); });
        state.ResumeTiming();
        cost.add(board, [&] {
            if ((LCD1602GetKey(handle) & 0x1F) == 29) {
                LCD1602KeyClear(handle);
                LCD1602KeyDispStr(handle, 0, 0, "#F2-Your favor");
                LCD1602KeyDispStr(handle, 0, 1, "Come add it");
            }
        });
        state.PauseTiming();
        board.bus.inspect([&] { board.model.keys->setKey(1, false); });
        checkClean(state, board, board.line(1) == "Come add it     ");
        state.ResumeTiming();
    }
    report(state, cost, 105, 9.6);
    LCD1602DeInit(handle);
}
BENCHMARK(KeyToPage)->Unit(benchmark::kMillisecond)->Iterations(20);

// bannerdemo's start, its one-second sleep left out: from LCD1602Init on a
// plain display to the banner on the glass, with the program's sleep
// between the clear and the banner (what the library leaves to be done
// then, a clear still executing, is done within it).
void Banner(benchmark::State &state) {
    Cost cost;
    for (auto _ : state) {
        state.PauseTiming();
        Board board("pcf8574", 0x27);
        state.ResumeTiming();
        int lcd = -1;
        cost.add(board, [&] {
            lcd = LCD1602Init(1);
            LCD1602Clear(lcd);
        });
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.ResumeTiming();
        cost.add(board, [&] { LCD1602DispLines(lcd, "  Z&O Char LCD", "--by Kestrelwick"); });
        --cost.runs; // the two parts are one run
        state.PauseTiming();
        checkClean(state, board, lcd >= 0 && board.line(1) == "--by Kestrelwick");
        LCD1602DeInit(lcd);
        state.ResumeTiming();
    }
    report(state, cost, 155, 19.7);
}
BENCHMARK(Banner)->Unit(benchmark::kMillisecond)->Iterations(5);

// The plate's backlight from one colour to another (all three LEDs change,
// red and green on port A, blue on port B), and one read of its keys: the
// cheapest of the runs, which carried neither the check nor the scrub.
void PlateColourChange(benchmark::State &state) {
    Board board("plate", 0x20);
    const int handle = LCDOpen("1:0x20:plate:16x2");
    Cost cost;
    int colour = 7; // white, as the open leaves it: each run changes all three
    for (auto _ : state) {
        colour ^= 7;
        cost.add(board, [&] { LCDSetColor(handle, colour & 1, (colour >> 1) & 1, (colour >> 2) & 1); });
    }
    checkClean(state, board, handle >= 0);
    report(state, cost, 4, 0.36, true);
    LCDClose(handle);
}
BENCHMARK(PlateColourChange)->Unit(benchmark::kMillisecond)->Iterations(20);

void PlateKeyRead(benchmark::State &state) {
    Board board("plate", 0x20);
    const int handle = LCDOpen("1:0x20:plate:16x2");
    LCDGetKeys(handle);
    Cost cost;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // past the key sampler's interval
        state.ResumeTiming();
        cost.add(board, [&] { LCDGetKeys(handle); });
    }
    checkClean(state, board, handle >= 0);
    report(state, cost, 2, 0.18, true);
    LCDClose(handle);
}
BENCHMARK(PlateKeyRead)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
