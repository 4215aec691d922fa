// SPDX-License-Identifier: MIT
// Recovery proven over every point where a fault can fall. A session that
// uses every operation of a display (open, text, glyphs, cursor, colour or
// backlight, keys, clear) runs once clean, then once for each of its
// transfers with the display power-cycled, its E edge lost, or unplugged
// (and plugged back a little later) just before that transfer. The library
// runs on the bus's model time (it sleeps on it), so every run is the same
// each time. After each fault, every operation that starts past the bound
// must succeed and leave the glass as the clean run left it; and nothing
// the library sends once it has begun to bring the display back may break
// the controller's timings (what went out before anything could know of
// the fault is the fault's own).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "display_model.h"
#include "virtual_i2c_bus.h"

namespace {

using periphsim::Micros;
using periphsim::VirtualI2cBus;
using Fault = VirtualI2cBus::Fault;

constexpr int kBus = 1;
constexpr Micros kOpInterval = 100'000; // the session calls every 100 ms
// The promise: a fault is noticed at the first call 950 ms or more after the
// display was last seen in step.
constexpr Micros kBound = 950'000 + kOpInterval;
// An unplugged display comes back this long after it went.
constexpr Micros kUnpluggedFor = 300'000;
// How many faulted runs a failure lists in full.
constexpr int kReported = 12;

// The library's clock is the bus's model time; sleeping moves it on.
class BusClock final : public periph::Clock {
public:
    explicit BusClock(VirtualI2cBus &bus) : bus_(bus) {}
    TimePoint now() const override {
        Micros now = 0;
        bus_.inspect([&] { now = bus_.now(); });
        return TimePoint(std::chrono::microseconds(now));
    }
    void sleep(std::chrono::microseconds duration) const override { bus_.advance(duration.count()); }

private:
    VirtualI2cBus &bus_;
};

// What a person sees: the text, the display on, the cursor, the glyphs the
// session uses, the LEDs.
struct Glass {
    std::vector<std::string> lines;
    bool displayOn = false;
    std::optional<periphsim::CursorCell> cursor;
    bool underline = false, blink = false;
    std::array<std::uint8_t, 16> glyphs{}; // CGRAM of slots 0 and 1
    std::array<bool, 3> leds{};
    bool operator==(const Glass &) const = default;
};

std::string describe(const Glass &glass) {
    std::ostringstream text;
    for (const std::string &line : glass.lines) {
        text << '[' << line << "] ";
    }
    text << (glass.displayOn ? "on" : "off");
    if (glass.cursor) {
        text << " cursor " << glass.cursor->line << ',' << glass.cursor->column << (glass.underline ? " line" : "")
             << (glass.blink ? " blink" : "");
    }
    text << " glyphs";
    for (std::uint8_t row : glass.glyphs) {
        text << ' ' << static_cast<int>(row);
    }
    text << " leds " << glass.leds[0] << glass.leds[1] << glass.leds[2];
    return text.str();
}

struct Scenario {
    const char *backpack;
    const periphtables::DisplayGeometry *geometry;
};

std::string scenarioName(const testing::TestParamInfo<Scenario> &info) {
    const periphtables::DisplayGeometry &geometry = *info.param.geometry;
    return std::string(info.param.backpack) + "_" + std::string(geometry.name) + (geometry.halves ? "_halves" : "") +
           (!geometry.twoLineMode ? "_one_line" : "");
}

// One display of the scenario's backpack on a bus of its own, in virtual time.
class Bench {
public:
    explicit Bench(const Scenario &scenario)
        : row_(*periphtables::findBackpack(scenario.backpack)), geometry_(*scenario.geometry),
          model_(periphsim::makeDisplayModel(row_, violations_, "display", row_.addresses[0])) {
        bus_.emplace(testbed_, kBus);
        bus_->useVirtualTime();
        bus_->attach(*model_.device);
        clock_.emplace(*bus_);
    }
    ~Bench() {
        display_.reset();
        bus_.reset(); // before the models
    }

    VirtualI2cBus &bus() { return *bus_; }
    const periph::Clock &clock() const { return *clock_; }
    periphsim::ViolationLog &violations() { return violations_; }
    std::uint16_t address() const { return model_.device->address(); }
    const periphtables::BackpackRow &backpack() const { return row_; }
    const periphtables::DisplayGeometry &geometry() const { return geometry_; }
    std::shared_ptr<periph::Display> &display() { return display_; }
    Glass glass() {
        Glass glass;
        bus_->inspect([&] {
            glass = lcdGlass(*model_.lcd);
            glass.leds = model_.leds();
        });
        return glass;
    }

private:
    Glass lcdGlass(const periphsim::Hd44780Model &lcd) const {
        Glass glass;
        for (int line = 0; line < geometry_.lines; ++line) {
            glass.lines.push_back(lcd.visibleLine(geometry_, line));
        }
        glass.displayOn = lcd.displayOn();
        glass.cursor = lcd.cursorCell(geometry_);
        glass.underline = glass.cursor && lcd.cursorShown();
        glass.blink = glass.cursor && lcd.cursorBlinks();
        for (std::uint8_t row = 0; row < glass.glyphs.size(); ++row) {
            glass.glyphs[row] = lcd.cgram(row) & 0x1F;
        }
        return glass;
    }

    const periphtables::BackpackRow &row_;
    const periphtables::DisplayGeometry &geometry_;
    periphsim::Testbed testbed_;
    periphsim::ViolationLog violations_;
    periphsim::DisplayModel model_;
    std::optional<VirtualI2cBus> bus_;
    std::optional<BusClock> clock_;
    std::shared_ptr<periph::Display> display_;
};

using Operation = std::function<periph::Status(periph::Display &)>;

// The step (the open is step 0) after which the session's colour is magenta.
constexpr std::size_t kMagentaStep = 10;

// Every operation a program uses, then calls that change nothing for long
// enough that a fault at the last transfer is still inside the run.
std::vector<Operation> session(const Bench &bench) {
    const periphtables::DisplayGeometry &geometry = bench.geometry();
    const int last = geometry.lines - 1;
    const bool keys = bench.backpack().keys.count > 0;
    const periph::ScreenCopy::Glyph bell{0x04, 0x0E, 0x0E, 0x0E, 0x1F, 0x00, 0x04, 0x00};
    const periph::ScreenCopy::Glyph box{0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00};
    const periph::ScreenCopy::Glyph heart{0x00, 0x0A, 0x1F, 0x1F, 0x0E, 0x04, 0x00, 0x00};
    std::vector<Operation> ops = {
        [](periph::Display &d) { return d.write(0, 0, "Sweep 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"); },
        [=](periph::Display &d) { return d.write(0, last, "every index"); },
        [=](periph::Display &d) { return d.defineChar(0, bell); },
        [=](periph::Display &d) { return d.defineChar(1, box); },
        [](periph::Display &d) { return d.write(2, 0, "\x08\x09"); },
        [=](periph::Display &d) { return d.setCursor(3, last, periph::hd44780::kCursorOn | periph::hd44780::kCursorBlink); },
        [](periph::Display &d) { return d.setColour(1); }, // red, or the one LED on
        [](periph::Display &d) { return d.write(6, 0, "ab"); },
        [keys](periph::Display &d) {
            std::uint8_t levels = 0;
            return keys ? d.readKeys(levels) : d.setBacklight(false);
        },
        [](periph::Display &d) { return d.setColour(5); }, // magenta
        [=](periph::Display &d) { return d.write(geometry.columns - 2, last, "yz"); },
        [](periph::Display &d) { return d.clear(); },
        [](periph::Display &d) { return d.write(0, 0, "after \x08 clear"); },
        [=](periph::Display &d) { return d.defineChar(0, heart); },
        [=](periph::Display &d) { return d.setCursor(1, 0, periph::hd44780::kCursorOn); },
        [](periph::Display &d) { return d.setBacklight(false); },
        [](periph::Display &d) { return d.setColour(periph::kWhite); },
        [=](periph::Display &d) { return d.write(1, last, "end"); },
        [=](periph::Display &d) { return d.setCursor(0, 0, 0); },
    };
    for (int idle = 0; idle < 16; ++idle) {
        ops.push_back([=](periph::Display &d) { return d.write(1, last, "end"); });
    }
    return ops;
}

struct Step {
    Micros startedAt;
    bool failed;
    Glass glass;
};

struct SessionRun {
    std::vector<Step> steps;      // step 0 is the open
    std::vector<Micros> transfers; // when each transfer ended
    std::size_t violations = 0;
    std::size_t allowedViolations = 0;
    Micros replugAt = -1;
    std::vector<periphsim::Violation> all;
};

// Runs the session, with `fault` before transfer `index` when given.
SessionRun runSession(const Scenario &scenario, std::optional<std::pair<std::uint64_t, Fault>> fault) {
    Bench bench(scenario);
    SessionRun run;
    VirtualI2cBus &bus = bench.bus();
    // A recovery that begins after the fault is the library's own doing: the
    // violations counted until then are the fault's.
    // Displays whose open failed count on: a program opens again.
    unsigned broughtBefore = 0;
    unsigned broughtAtFault = 0;
    bool faultPassed = !fault;
    bool recovering = false;
    bus.onTransfer([&] {
        const std::uint64_t index = run.transfers.size();
        run.transfers.push_back(bus.now());
        const unsigned brought = broughtBefore + (bench.display() ? bench.display()->broughtIntoStep() : 0);

        if (fault && index == fault->first) {
            // The transfer that met the fault: the library cannot have
            // answered it yet.
            broughtAtFault = brought;
            faultPassed = true;
        }
        if (!recovering && (!faultPassed || brought == broughtAtFault)) {
            run.allowedViolations = bench.violations().count();
        } else {
            recovering = true;
        }
    });
    if (fault) {
        bus.faultBeforeTransfer(fault->first, fault->second, bench.address());
    }
    const std::uint16_t addresses[] = {bench.address()};
    const periph::DisplayKind kind{&bench.backpack(), addresses, &bench.geometry()};
    auto step = [&](const std::function<periph::Status()> &call) {
        Micros start = 0;
        bus.inspect([&] { start = bus.now(); });
        const periph::Status status = call();

        run.steps.push_back({start, status.failed(), bench.glass()});
        bus.advance(kOpInterval);
    };
    auto replugWhenDue = [&] {
        if (fault && fault->second == Fault::Unplug && run.replugAt < 0 && run.transfers.size() > fault->first) {
            const Micros unpluggedAt = fault->first == 0 ? 0 : run.transfers[fault->first - 1];
            Micros now = 0;
            bus.inspect([&] { now = bus.now(); });
            if (now >= unpluggedAt + kUnpluggedFor) {
                bus.setPlugged(bench.address(), true);
                run.replugAt = now;
            }
        }
    };
    bool opened = false;
    auto open = [&] {
        step([&] {
            if (bench.display()) {
                broughtBefore += bench.display()->broughtIntoStep();
            }
            bench.display() = std::make_shared<periph::Display>(kind, bench.clock());
            const periph::Status status = bench.display()->start(kBus);
            opened = !status.failed();
            return status;
        });
    };
    open();
    for (const Operation &op : session(bench)) {
        replugWhenDue();
        if (!opened) { // a program opens again
            open();
            continue;
        }
        step([&] { return op(*bench.display()); });
    }
    bus.onTransfer(nullptr);
    run.violations = bench.violations().count();
    run.all = bench.violations().all();
    return run;
}

class RecoverySweep : public testing::TestWithParam<Scenario> {};

TEST_P(RecoverySweep, EveryFaultAtEveryTransferIsMendedWithinTheBound) {
    const SessionRun clean = runSession(GetParam(), std::nullopt);
    ASSERT_EQ(clean.violations, 0u);
    for (const Step &step : clean.steps) {
        ASSERT_FALSE(step.failed);
    }
    // The clean run is the reference: what it ends showing, and its colours.
    const Glass &end = clean.steps.back().glass;
    const bool rgb = periphtables::findBackpack(GetParam().backpack)->backlight.kind == periphtables::Backlight::Kind::Rgb;
    EXPECT_EQ(end.lines.back().substr(1, 3), "end");
    if (end.lines.size() > 1) {
        EXPECT_EQ(end.lines.front().substr(0, 13), "after \x08 clear");
    }
    EXPECT_TRUE(end.displayOn);
    EXPECT_FALSE(end.cursor);
    // One LED lights for every colour, and shows as all three lit.
    EXPECT_EQ(end.leds, (std::array<bool, 3>{true, true, true})) << "white";
    EXPECT_EQ(clean.steps[kMagentaStep].glass.leds, (std::array<bool, 3>{true, !rgb, true}));
    EXPECT_EQ(clean.steps[kMagentaStep - 3].glass.leds, (std::array<bool, 3>{true, !rgb, !rgb})) << "red";
    const std::uint64_t transfers = clean.transfers.size();
    ASSERT_GT(transfers, 20u);
    struct Kind {
        Fault fault;
        const char *name;
    };
    const Kind kinds[] = {{Fault::PowerCycle, "power cycle"}, {Fault::LostEdge, "lost E edge"},
                          {Fault::Unplug, "unplug"}};
    int reported = 0;
    for (const Kind &kind : kinds) {
        for (std::uint64_t index = 0; index < transfers; ++index) {

            const SessionRun run = runSession(GetParam(), std::make_pair(index, kind.fault));
            const Micros faultAt = index == 0 ? 0 : clean.transfers[index - 1];
            const Micros mendedBy = (kind.fault == Fault::Unplug ? run.replugAt : faultAt) + kBound;
            std::ostringstream failures;
            if (kind.fault == Fault::Unplug && run.replugAt < 0) {
                failures << "  never plugged back\n";
            }
            ASSERT_EQ(run.steps.size(), clean.steps.size());
            for (std::size_t i = 0; i < run.steps.size(); ++i) {
                const Step &step = run.steps[i];
                if (step.startedAt < mendedBy) {
                    continue;
                }
                if (step.failed) {
                    failures << "  step " << i << " failed\n";
                } else if (!(step.glass == clean.steps[i].glass)) {
                    failures << "  step " << i << " at " << step.startedAt / 1000 << " ms shows " << describe(step.glass)
                             << "\n    instead of " << describe(clean.steps[i].glass) << "\n";
                }
            }
            for (std::size_t v = run.allowedViolations; v < run.all.size(); ++v) {
                failures << "  after the recovery began: " << run.all[v].what << " at " << run.all[v].at << " us\n";
            }
            if (!failures.str().empty() && reported++ < kReported) {
                ADD_FAILURE() << kind.name << " before transfer " << index << " (at " << faultAt / 1000 << " ms):\n"
                              << failures.str();
            }
        }
    }
    EXPECT_EQ(reported, 0) << "faults not mended within the bound";
}

// Geometries of each kind: one DDRAM line, two halves, two lines, four lines.
using periphtables::geometryNamed;
constexpr const periphtables::DisplayGeometry *k16x1 = &geometryNamed("16x1"), *k16x1Halves = &geometryNamed("16x1", true),
                                              *k16x2 = &geometryNamed("16x2"), *k40x2 = &geometryNamed("40x2"),
                                              *k20x4 = &geometryNamed("20x4"), *k16x4 = &geometryNamed("16x4");

INSTANTIATE_TEST_SUITE_P(Backpacks, RecoverySweep,
                         testing::Values(Scenario{"pcf8574", k16x2}, Scenario{"pcf8574", k20x4},
                                         Scenario{"pcf8574", k16x1}, Scenario{"pcf8574", k16x1Halves},
                                         Scenario{"pcf8574", k40x2}, Scenario{"mcp23008", k16x2},
                                         Scenario{"mcp23008", k16x4}, Scenario{"plate", k16x2},
                                         Scenario{"plate", k20x4}, Scenario{"keys", k16x2}),
                         scenarioName);

} // namespace
