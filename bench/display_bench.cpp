// SPDX-License-Identifier: MIT
// bannerdemo's start, its one-second sleep left out: from LCD1602Init on a
// plain display that has had power for long to the banner on the glass, on
// a bus paced at 100 kHz as on the board. Run with umockdev's preload:
//   LD_PRELOAD=libumockdev-preload.so.0 build/release/bench/display_bench
// "first_text_ms" is the time to the first character of the banner on the
// glass and "model_ms" to the whole banner, as the models time them (bus
// bytes and the waits the library makes); the wall time adds umockdev's
// round trips.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "calibrated_bus.h"
#include "mcp23017_model.h"
#include "pcf8574_model.h"
#include "periph.h"
#include "virtual_i2c_bus.h"

namespace {

struct Board {
    periphsim::Testbed testbed;
    periphsim::ViolationLog violations;
    periphsim::Pcf8574Model display{violations, "plain", 0x27};
    periphsim::VirtualI2cBus bus{testbed, 1, 100, true}; // after the model, which it serves
    Board() {
        bus.attach(display);
        calibrate(bus);
    }
};

void BannerdemoStartToFirstText(benchmark::State &state) {
    double modelMicros = 0, firstTextMicros = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto board = std::make_unique<Board>();
        periphsim::Micros start = 0;
        board->bus.inspect([&] { start = board->bus.now(); });
        periphsim::Micros firstText = -1;
        board->bus.onTransfer([&] {
            if (firstText < 0 && board->display.lcd().visibleLine(0) != std::string(16, ' ')) {
                firstText = board->bus.now() - start;
            }
        });
        state.ResumeTiming();
        const int lcd = LCD1602Init(1);
        LCD1602Clear(lcd);
        LCD1602DispLines(lcd, "  Z&O Char LCD", "--by Kestrelwick");
        state.PauseTiming();
        board->bus.inspect([&] { modelMicros += static_cast<double>(board->bus.now() - start); });
        firstTextMicros += static_cast<double>(firstText);
        if (lcd < 0 || !board->violations.all().empty()) {
            state.SkipWithError("the banner did not reach the display cleanly");
        }
        LCD1602DeInit(lcd);
        board.reset();
        state.ResumeTiming();
    }
    state.counters["model_ms"] = benchmark::Counter(modelMicros / 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["first_text_ms"] =
        benchmark::Counter(firstTextMicros / 1000.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BannerdemoStartToFirstText)->Unit(benchmark::kMillisecond)->Iterations(20);

// A thread polling the keys of one display without a pause while this one
// writes a clock digit to the other: how long each write takes, with
// "p99_ms" its 99th percentile. The displays share no lock, so the keys
// add nothing to the writes; the bus is unpaced here so that only the
// library's own waiting shows.
void WriteWhileAnotherDisplaysKeysArePolled(benchmark::State &state) {
    periphsim::Testbed testbed;
    periphsim::ViolationLog violations;
    periphsim::Mcp23017Model keys{violations, "keys"};
    periphsim::Pcf8574Model plain{violations, "plain", 0x27};
    periphsim::VirtualI2cBus keysBus{testbed, 0, 0}, plainBus{testbed, 1, 0};
    keysBus.attach(keys);
    plainBus.attach(plain);
    const int keyed = LCD1602KeyInit(0), lcd = LCD1602Init(1);
    std::atomic<bool> polling{state.range(0) != 0};
    std::thread poller([&] {
        while (polling) {
            LCD1602GetKey(keyed);
        }
    });
    std::vector<double> latencies;
    int pass = 0;
    for (auto _ : state) {
        const char text[2] = {static_cast<char>('0' + pass++ % 10), '\0'};
        const auto start = std::chrono::steady_clock::now();
        LCD1602DispLines(lcd, "12:00:0", text);
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    polling = false;
    poller.join();
    std::sort(latencies.begin(), latencies.end());
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
    LCD1602DeInit(keyed);
    LCD1602DeInit(lcd);
}
BENCHMARK(WriteWhileAnotherDisplaysKeysArePolled)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Two 20x4 displays on two buses, each written and cleared 50 times from a
// thread of its own: "together_over_alone" is how long both together take
// against one alone (the goal: at most 1.2; a lock shared across the I/O
// and the controller's waits would make it 2). Each clear waits its 2 ms
// on the display's own lock, so that wait is what the threads overlap, with
// the buses' transfers: each bus is paced at 100 kHz on a thread of its own,
// as two controllers of the board are.
void TwoDisplaysOnTwoBusesFromTwoThreads(benchmark::State &state) {
    periphsim::Testbed testbed;
    periphsim::ViolationLog violations;
    periphsim::Pcf8574Model first{violations, "first", 0x27}, second{violations, "second", 0x27};
    periphsim::VirtualI2cBus firstBus{testbed, 1, 100, true}, secondBus{testbed, 2, 100, true};
    firstBus.attach(first);
    secondBus.attach(second);
    const int lcds[2] = {LCDOpen("1:0x27:pcf8574:20x4"), LCDOpen("2:0x27:pcf8574:20x4")};
    const auto rewrite = [](int lcd) {
        for (int pass = 0; pass < 50; ++pass) {
            LCDWrite(lcd, pass % 20, 3, "#");
            LCDClear(lcd);
        }
    };
    const auto timed = [&](int displays) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> writers;
        for (int i = 0; i < displays; ++i) {
            writers.emplace_back(rewrite, lcds[i]);
        }
        for (std::thread &writer : writers) {
            writer.join();
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // Opening: each open of a display already open initialises it again,
    // 6 ms of the controller's waits; no lock is shared across them either.
    const auto reopened = [&](int displays) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> openers;
        for (int i = 0; i < displays; ++i) {
            openers.emplace_back([i] {
                for (int pass = 0; pass < 10; ++pass) {
                    LCDClose(LCDOpen(i == 0 ? "1:0x27:pcf8574:20x4" : "2:0x27:pcf8574:20x4"));
                }
            });
        }
        for (std::thread &opener : openers) {
            opener.join();
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    double alone = 0, together = 0, opensAlone = 0, opensTogether = 0;
    for (auto _ : state) {
        alone += timed(1);
        together += timed(2);
        opensAlone += reopened(1);
        opensTogether += reopened(2);
    }
    state.counters["opens_together_over_alone"] = opensTogether / opensAlone;
    if (lcds[0] < 0 || lcds[1] < 0 || !violations.all().empty()) {
        state.SkipWithError("the displays did not take the text cleanly");
    }
    state.counters["alone_ms"] = benchmark::Counter(alone, benchmark::Counter::kAvgIterations);
    state.counters["together_ms"] = benchmark::Counter(together, benchmark::Counter::kAvgIterations);
    state.counters["together_over_alone"] = together / alone;
    LCDClose(lcds[0]);
    LCDClose(lcds[1]);
}
BENCHMARK(TwoDisplaysOnTwoBusesFromTwoThreads)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
