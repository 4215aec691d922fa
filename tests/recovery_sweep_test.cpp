// SPDX-License-Identifier: MIT
// Recovery proven over every point where a fault can fall. A session that
// uses every operation of a display (open, text, glyphs, cursor, colour or
// backlight, keys, clear) runs once clean, then once for each of its
// transfers with the display power-cycled, its E edge lost, or unplugged
// (and plugged back a little later) just before that transfer; then with
// that transfer cut by a NACK after each of its bytes; then with each bit
// of each of its bytes flipped, as noise on the wires does. The library
// runs on the bus's model time (it sleeps on it), so every run is the same
// each time. After each fault, every operation that starts past that
// fault's bound must succeed and leave the glass as the clean run left it;
// and nothing the library sends once it has begun to bring the display
// back (a cut: at all; a flip: once the bound is past) may break the
// controller's timings (what went out before anything could know of the
// fault is the fault's own).
//
// The flips are the most runs by far (about 8,000 for a 16x2), then the
// NACKs (about 1,000): each build sweeps a share of them, the same share on
// every run (one in N, by a fixed seed of each's own; for the flips N is 8
// in the release build and 32 in the sanitizer builds, for the NACKs 1 and
// 4). The environment's PERIPH_FLIP_SHARE and PERIPH_NACK_SHARE set another
// N: 1 sweeps them all;
// PERIPH_SWEEP_TRANSFER=K sweeps the faults at transfer K alone (to look
// into one that a failure names).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "display_model.h"
#include "virtual_i2c_bus.h"

namespace {

using periphsim::Micros;
using periphsim::VirtualI2cBus;
using Corruption = VirtualI2cBus::Corruption;

constexpr int kBus = 1;
constexpr Micros kOpInterval = 100'000; // the session calls every 100 ms
// The promises. What a read can see is noticed at the first call 950 ms or
// more after the display was last seen in step; what no read can see is
// mended by the scrub within its period, at the first call after the slice
// is due, or the call after where that one checked the display (and the
// slice's own time).
constexpr Micros kCheckBound = 950'000 + kOpInterval;
constexpr Micros kScrubBound = 2'000'000 + 2 * kOpInterval + 50'000;
#ifndef PERIPH_FLIP_SHARE
#define PERIPH_FLIP_SHARE 1
#endif
#ifndef PERIPH_NACK_SHARE
#define PERIPH_NACK_SHARE 1
#endif

// One in how many flips, or NACKs, this run sweeps.
unsigned shareOf(const char *variable, unsigned built) {
    const char *share = std::getenv(variable);
    return share != nullptr && std::atoi(share) > 0 ? static_cast<unsigned>(std::atoi(share)) : built;
}
unsigned flipShare() { return shareOf("PERIPH_FLIP_SHARE", PERIPH_FLIP_SHARE); }
unsigned nackShare() { return shareOf("PERIPH_NACK_SHARE", PERIPH_NACK_SHARE); }
// The one transfer the environment asks to sweep, if any.
std::optional<std::uint64_t> onlyTransfer() {
    const char *only = std::getenv("PERIPH_SWEEP_TRANSFER");
    if (only == nullptr || *only == '\0') {
        return std::nullopt;
    }
    return std::strtoull(only, nullptr, 10);
}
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
    std::optional<int> contrast; // where the controller sets one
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
    if (glass.contrast) {
        text << " contrast " << *glass.contrast;
    }
    return text.str();
}

struct Scenario {
    const char *backpack;
    const periphtables::DisplayGeometry *geometry;
};

std::string scenarioName(const testing::TestParamInfo<Scenario> &info) {
    const periphtables::DisplayGeometry &geometry = *info.param.geometry;
    std::string backpack(info.param.backpack);
    std::replace(backpack.begin(), backpack.end(), '-', '_');
    return backpack + "_" + std::string(geometry.name) + (geometry.halves ? "_halves" : "") +
           (!geometry.twoLineMode ? "_one_line" : "");
}

// The bus every run of a sweep uses in turn, on a test bed of its own.
struct SweepBus {
    periphsim::Testbed testbed;
    VirtualI2cBus bus{testbed, kBus};
};

// One display of the scenario's backpack alone on the bus, in virtual time.
class Bench {
public:
    Bench(const Scenario &scenario, VirtualI2cBus &bus)
        : row_(*periphtables::findBackpack(scenario.backpack)), geometry_(*scenario.geometry),
          model_(periphsim::makeDisplayModel(row_, violations_, "display", row_.addresses[0])), bus_(bus) {
        bus_.reset();
        bus_.useVirtualTime();
        bus_.attach(*model_.device);
        if (model_.companion) {
            bus_.attach(*model_.companion);
        }
        clock_.emplace(bus_);
    }
    ~Bench() {
        display_.reset();
        bus_.reset(); // before the models go
    }

    VirtualI2cBus &bus() { return bus_; }
    const periph::Clock &clock() const { return *clock_; }
    periphsim::ViolationLog &violations() { return violations_; }
    std::uint16_t address() const { return model_.device->address(); }
    // A native module's backlight chip's, or 0.
    std::uint16_t companionAddress() const { return model_.companion ? model_.companion->address() : 0; }
    // The controller behind the expander (touch it with the models locked).
    periphsim::Hd44780Model &lcd() { return *model_.lcd; }
    const periphtables::BackpackRow &backpack() const { return row_; }
    const periphtables::DisplayGeometry &geometry() const { return geometry_; }
    std::shared_ptr<periph::Display> &display() { return display_; }
    // The bytes the display's expander has had on the bus, its address bytes included.
    std::uint64_t busBytes() {
        std::uint64_t bytes = 0;
        bus_.inspect([&] { bytes = model_.device->busBytes(); });
        return bytes;
    }
    Glass glass() {
        Glass glass;
        bus_.inspect([&] {
            glass = lcdGlass(*model_.lcd);
            glass.leds = model_.leds();
            if (model_.native != nullptr) {
                glass.displayOn = glass.displayOn && model_.native->glassDriven();
                glass.contrast = model_.native->contrast();
            }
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
    periphsim::ViolationLog violations_;
    periphsim::DisplayModel model_;
    VirtualI2cBus &bus_;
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
    for (int idle = 0; idle < 40; ++idle) {
        ops.push_back([=](periph::Display &d) { return d.write(1, last, "end"); });
    }
    return ops;
}

struct Step {
    Micros startedAt;
    bool failed;
    Glass glass;
};

// One fault of the sweep: what it is and the transfer it falls on.
struct FaultAt {
    enum class Kind { PowerCycle, LostEdge, Unplug, Cut, Flip };
    Kind kind;
    std::uint64_t index;   // just before this transfer, or in it
    std::size_t byte = 0;  // Cut: after this many bytes; Flip: this byte
    std::uint8_t mask = 0; // Flip
};

const char *kindName(FaultAt::Kind kind) {
    switch (kind) {
    case FaultAt::Kind::PowerCycle: return "power cycle";
    case FaultAt::Kind::LostEdge: return "lost E edge";
    case FaultAt::Kind::Unplug: return "unplug";
    case FaultAt::Kind::Cut: return "NACK";
    case FaultAt::Kind::Flip: return "bit flip";
    }
    return "?";
}

struct SessionRun {
    std::vector<Step> steps;      // step 0 is the open
    std::vector<Micros> transfers; // when each transfer ended
    std::vector<std::size_t> bytes; // the data bytes each carried
    std::size_t openTransfers = 0; // how many the first successful open took
    std::size_t violations = 0;
    std::size_t allowedViolations = 0;
    Micros replugAt = -1;
    std::vector<periphsim::Violation> all;
};

// Runs the session, with `fault` when given.
SessionRun runSession(const Scenario &scenario, VirtualI2cBus &onBus, const std::optional<FaultAt> &fault) {
    using Kind = FaultAt::Kind;
    Bench bench(scenario, onBus);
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
        run.bytes.push_back(bus.lastTransferBytes());
        const unsigned brought = broughtBefore + (bench.display() ? bench.display()->broughtIntoStep() : 0);

        if (fault && index == fault->index) {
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
        switch (fault->kind) {
        case Kind::PowerCycle: bus.faultBeforeTransfer(fault->index, VirtualI2cBus::Fault::PowerCycle, bench.address()); break;
        case Kind::LostEdge: {
            periphsim::Hd44780Model &lcd = bench.lcd();
            bus.aroundTransfer(fault->index, [&lcd] { lcd.loseNextEdge(true); }, [&lcd] { lcd.loseNextEdge(false); });
            break;
        }
        case Kind::Unplug:
            // A module comes out whole, its backlight chip with it.
            for (const std::uint16_t address : {bench.address(), bench.companionAddress()}) {
                if (address != 0) {
                    bus.faultBeforeTransfer(fault->index, VirtualI2cBus::Fault::Unplug, address);
                }
            }
            break;
        case Kind::Cut:
        case Kind::Flip:
            // On whichever chip the transfer goes to.
            for (const std::uint16_t address : {bench.address(), bench.companionAddress()}) {
                if (address != 0) {
                    bus.corruptTransfer(fault->index, address,
                                        {fault->kind == Kind::Cut ? Corruption::Kind::Cut : Corruption::Kind::Flip,
                                         fault->byte, fault->mask});
                }
            }
            break;
        }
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
        if (fault && fault->kind == Kind::Unplug && run.replugAt < 0 && run.transfers.size() > fault->index) {
            const Micros unpluggedAt = fault->index == 0 ? 0 : run.transfers[fault->index - 1];
            Micros now = 0;
            bus.inspect([&] { now = bus.now(); });
            if (now >= unpluggedAt + kUnpluggedFor) {
                bus.setPlugged(bench.address(), true);
                if (bench.companionAddress() != 0) {
                    bus.setPlugged(bench.companionAddress(), true);
                }
                run.replugAt = now;
            }
        }
    };
    const std::vector<Operation> ops = session(bench);
    // Operations the session could not make while the display would not
    // open: a program makes them once it has opened it again.
    std::vector<std::size_t> missed;
    bool opened = false;
    auto open = [&] {
        step([&] {
            if (bench.display()) {
                broughtBefore += bench.display()->broughtIntoStep();
            }
            bench.display() = std::make_shared<periph::Display>(kind, bench.clock());
            periph::Status status = bench.display()->start(kBus);
            opened = !status.failed();
            if (opened && run.openTransfers == 0) {
                run.openTransfers = run.transfers.size();
            }
            for (std::size_t i = 0; opened && i < missed.size() && !status.failed(); ++i) {
                status = ops[missed[i]](*bench.display());
            }
            if (opened) {
                missed.clear();
            }
            return status;
        });
    };
    open();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        replugWhenDue();
        if (!opened) { // a program opens again
            missed.push_back(i);
            open();
            continue;
        }
        step([&] { return ops[i](*bench.display()); });
    }
    bus.onTransfer(nullptr);
    run.violations = bench.violations().count();
    run.all = bench.violations().all();
    return run;
}

class RecoverySweep : public testing::TestWithParam<Scenario> {};

// The faults of the sweep, on the clean run's transfers: the resets, lost
// edges and unplugs before each, a NACK after each of its bytes (one in
// `nackShare`), and each bit of each of its bytes flipped (one in
// `flipShare`), each share picked by a fixed seed of its own. The
// session ends with calls that change nothing, long enough that every
// transfer but the scrub's last ones there is followed by the longest bound.
std::vector<FaultAt> sweptFaults(const SessionRun &clean, unsigned nackShare, unsigned flipShare, bool hasE) {
    using Kind = FaultAt::Kind;
    std::uint64_t swept = 0;
    while (swept < clean.transfers.size() &&
           clean.transfers[swept] + kUnpluggedFor + kScrubBound + kOpInterval <= clean.steps.back().startedAt) {
        ++swept;
    }
    std::vector<FaultAt> faults;
    for (const Kind kind : {Kind::PowerCycle, Kind::LostEdge, Kind::Unplug}) {
        if (kind == Kind::LostEdge && !hasE) {
            continue; // a controller on I2C of its own has no E line
        }
        for (std::uint64_t index = 0; index < swept; ++index) {
            faults.push_back({kind, index});
        }
    }
    std::minstd_rand nackPick(20270102);
    for (std::uint64_t index = 0; index < swept; ++index) {
        for (std::size_t byte = 0; byte < clean.bytes[index]; ++byte) {
            if (nackPick() % nackShare == 0) {
                faults.push_back({Kind::Cut, index, byte});
            }
        }
    }
    std::minstd_rand pick(20270101);
    for (std::uint64_t index = 0; index < swept; ++index) {
        for (std::size_t byte = 0; byte < clean.bytes[index]; ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                if (pick() % flipShare == 0) {
                    faults.push_back({Kind::Flip, index, byte, static_cast<std::uint8_t>(1u << bit)});
                }
            }
        }
    }
    if (const std::optional<std::uint64_t> only = onlyTransfer()) {
        std::erase_if(faults, [&](const FaultAt &fault) { return fault.index != *only; });
    }
    return faults;
}

// How soon after `fault` (or the replug that ends an unplug) the glass is
// right again. The check sees a reset in the expander's registers and an
// unplug as a NACK; but where the controller cannot be read, not a reset
// that falls inside the open between the chip's first read and its
// configuration. A lost edge is the scrub's (a display read back is read
// before its slices), as every flip is. A NACK is mended within the call it
// falls in. A native module's reset shows to the check only where its
// backlight chip can be read (a PCA9633 powers up asleep); a write-only one
// learns of it from the scrub.
Micros boundOf(const FaultAt &fault, const SessionRun &clean, bool readsBack, bool checkSeesReset) {
    using Kind = FaultAt::Kind;
    switch (fault.kind) {
    case Kind::PowerCycle:
        return checkSeesReset && (readsBack || fault.index >= clean.openTransfers) ? kCheckBound : kScrubBound;
    case Kind::LostEdge: return kScrubBound;
    case Kind::Unplug: return kCheckBound;
    case Kind::Cut: return 1;
    case Kind::Flip: return kScrubBound;
    }
    return 0;
}

TEST_P(RecoverySweep, EveryFaultAtEveryTransferIsMendedWithinTheBound) {
    using Kind = FaultAt::Kind;
    SweepBus sweepBus;
    const SessionRun clean = runSession(GetParam(), sweepBus.bus, std::nullopt);
    ASSERT_EQ(clean.violations, 0u);
    for (const Step &step : clean.steps) {
        ASSERT_FALSE(step.failed);
    }
    // The clean run is the reference: what it ends showing, and its colours.
    const periphtables::BackpackRow &row = *periphtables::findBackpack(GetParam().backpack);
    const Glass &end = clean.steps.back().glass;
    const bool rgb = row.backlight.kind == periphtables::Backlight::Kind::Rgb;
    EXPECT_EQ(end.lines.back().substr(1, 3), "end");
    if (end.lines.size() > 1) {
        EXPECT_EQ(end.lines.front().substr(0, 13), "after \x08 clear");
    }
    EXPECT_TRUE(end.displayOn);
    EXPECT_FALSE(end.cursor);
    // One LED lights for every colour, and shows as all three lit.
    const bool lit = row.backlight.kind != periphtables::Backlight::Kind::None;
    EXPECT_EQ(end.leds, (std::array<bool, 3>{lit, lit, lit})) << "white";
    EXPECT_EQ(clean.steps[kMagentaStep].glass.leds, (std::array<bool, 3>{lit, lit && !rgb, lit}));
    EXPECT_EQ(clean.steps[kMagentaStep - 3].glass.leds, (std::array<bool, 3>{lit, lit && !rgb, lit && !rgb})) << "red";
    ASSERT_GT(clean.transfers.size(), 20u);
    // The PCF8574 backpacks read the controller back; the MCP ones cannot.
    const bool readsBack = row.chip == periphtables::ExpanderChip::Pcf8574 && row.wiring.rwWired;
    const bool checkSeesReset = !row.isNative() || row.native.leds == periphtables::LedDriver::Pca9633;
    const std::vector<FaultAt> faults = sweptFaults(clean, nackShare(), flipShare(), !row.isNative());
    ASSERT_GT(faults.size(), onlyTransfer() ? 0u : 3 * 20u);
    int reported = 0;
    std::map<Kind, int> runs;
    for (const FaultAt &fault : faults) {
        ++runs[fault.kind];
        const SessionRun run = runSession(GetParam(), sweepBus.bus, fault);
        // A fault before a transfer may fall as soon as the one before ended; one
        // in a transfer falls in it.
        const bool within = fault.kind == Kind::Cut || fault.kind == Kind::Flip;
        const Micros faultAt = within ? clean.transfers[fault.index] : fault.index == 0 ? 0 : clean.transfers[fault.index - 1];
        const Micros mendedBy =
            (fault.kind == Kind::Unplug ? run.replugAt : faultAt) + boundOf(fault, clean, readsBack, checkSeesReset);
        std::ostringstream failures;
        if (fault.kind == Kind::Unplug && run.replugAt < 0) {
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
        // A NACK leaves nothing the library may break the timings over; a
        // flip, whatever it made of a byte, only until it is mended.
        for (std::size_t v = fault.kind == Kind::Cut ? 0 : run.allowedViolations; v < run.all.size(); ++v) {
            if (fault.kind != Kind::Flip || run.all[v].at >= mendedBy) {
                failures << "  after the recovery began: " << run.all[v].what << " at " << run.all[v].at << " us\n";
            }
        }
        if (!failures.str().empty() && reported++ < kReported) {
            ADD_FAILURE() << kindName(fault.kind) << " " << (fault.kind == Kind::Cut ? "after byte " : "")
                          << (fault.kind == Kind::Flip ? "of byte " : "")
                          << (fault.kind == Kind::Cut || fault.kind == Kind::Flip ? std::to_string(fault.byte) + " " : "")
                          << (fault.kind == Kind::Flip ? "mask " + std::to_string(fault.mask) + " " : "")
                          << (fault.kind == Kind::Cut || fault.kind == Kind::Flip ? "of" : "before") << " transfer "
                          << fault.index << " (at " << faultAt / 1000 << " ms):\n"
                          << failures.str();
        }
    }
    EXPECT_EQ(reported, 0) << "faults not mended within their bounds";
    std::printf("%zu transfers; runs: %d power cycles, %d lost edges, %d unplugs, %d NACKs (one in %u), %d flips "
                "(one in %u)\n",
                clean.transfers.size(), runs[Kind::PowerCycle], runs[Kind::LostEdge], runs[Kind::Unplug],
                runs[Kind::Cut], nackShare(), runs[Kind::Flip], flipShare());
}

// Geometries of each kind: one DDRAM line, two halves, two lines, four lines.
using periphtables::geometryNamed;
constexpr const periphtables::DisplayGeometry *k16x1 = &geometryNamed("16x1"), *k16x1Halves = &geometryNamed("16x1", true),
                                              *k16x2 = &geometryNamed("16x2"), *k40x2 = &geometryNamed("40x2"),
                                              *k20x4 = &geometryNamed("20x4"), *k16x4 = &geometryNamed("16x4");

// What a program that keeps calling with nothing to change pays the bus for
// the check and the scrub, at the default period, for each backpack on a
// 16x2, a 20x4 and a 40x2: at most what periph.h states (with a tenth's
// margin), and no less than a round's worth of text a period (the scrub
// does send it all).
TEST(UpkeepCost, ChecksAndTheScrubCostWhatPeriphHSays) {
    struct Stated {
        const char *backpack;
        const periphtables::DisplayGeometry *geometry;
        double bytesPerSecond;
    };
    const Stated stated[] = {
        {"pcf8574", k16x2, 135},  {"pcf8574", k20x4, 275},  {"pcf8574", k40x2, 245},
        {"mcp23008", k16x2, 135}, {"mcp23008", k20x4, 275}, {"mcp23008", k40x2, 245},
        {"plate", k16x2, 135},    {"plate", k20x4, 275},    {"plate", k40x2, 245},
    };
    SweepBus sweepBus;
    constexpr Micros kMeasured = 20'000'000;
    for (const Stated &row : stated) {
        const periphtables::DisplayGeometry &geometry = *row.geometry;
        Bench bench({row.backpack, &geometry}, sweepBus.bus);
        const std::uint16_t addresses[] = {bench.address()};
        bench.display() =
            std::make_shared<periph::Display>(periph::DisplayKind{&bench.backpack(), addresses, &geometry}, bench.clock());
        ASSERT_FALSE(bench.display()->start(kBus).failed());
        const std::string text(static_cast<std::size_t>(geometry.columns), 'x');
        for (int line = 0; line < geometry.lines; ++line) {
            ASSERT_FALSE(bench.display()->write(0, line, text.c_str()).failed());
        }
        const std::uint64_t before = bench.busBytes();
        for (Micros at = 0; at < kMeasured; at += kOpInterval) {
            ASSERT_FALSE(bench.display()->write(0, 0, text.c_str()).failed());
            bench.bus().advance(kOpInterval);
        }
        const double perSecond = static_cast<double>(bench.busBytes() - before) / (kMeasured / 1e6);
        // Each cell is a data write of two nibbles, each at least a byte.
        const double roundOfText = 2.0 * geometry.columns * geometry.lines / 2.0;
        std::printf("%-8s %s: %.0f bytes a second for the check and the scrub\n", row.backpack, std::string(geometry.name).c_str(), perSecond);
        EXPECT_LE(perSecond, row.bytesPerSecond * 1.1) << row.backpack << " " << geometry.name;
        EXPECT_GE(perSecond, roundOfText) << row.backpack << " " << geometry.name;
    }
}

// The check alone, the scrub put an hour away: what each call that checks
// sends, at most 8 bytes on every backpack, and often enough for its bound.
TEST(UpkeepCost, TheCheckCostsAtMostEightBytes) {
    SweepBus sweepBus;
    for (const char *backpack : {"pcf8574", "mcp23008", "plate", "keys"}) {
        Bench bench({backpack, k16x2}, sweepBus.bus);
        const std::uint16_t addresses[] = {bench.address()};
        bench.display() =
            std::make_shared<periph::Display>(periph::DisplayKind{&bench.backpack(), addresses, k16x2}, bench.clock());
        ASSERT_FALSE(bench.display()->start(kBus).failed());
        bench.display()->useScrubPeriod(std::chrono::hours(1));
        ASSERT_FALSE(bench.display()->write(0, 0, "Sweep 0123456789").failed());
        constexpr Micros kMeasured = 20'000'000;
        int checks = 0;
        std::uint64_t most = 0;
        for (Micros at = 0; at < kMeasured; at += kOpInterval) {
            const std::uint64_t before = bench.busBytes();
            ASSERT_FALSE(bench.display()->write(0, 0, "Sweep 0123456789").failed());
            const std::uint64_t sent = bench.busBytes() - before;
            checks += sent > 0 ? 1 : 0;
            most = std::max(most, sent);
            bench.bus().advance(kOpInterval);
        }
        std::printf("%-8s a check of %llu bytes, %d in 20 s\n", backpack, static_cast<unsigned long long>(most), checks);
        EXPECT_LE(most, 8u) << backpack;
        EXPECT_GE(checks, kMeasured / kCheckBound) << backpack;
    }
}

INSTANTIATE_TEST_SUITE_P(Backpacks, RecoverySweep,
                         testing::Values(Scenario{"pcf8574", k16x2}, Scenario{"pcf8574", k20x4},
                                         Scenario{"pcf8574", k16x1}, Scenario{"pcf8574", k16x1Halves},
                                         Scenario{"pcf8574", k40x2}, Scenario{"mcp23008", k16x2},
                                         Scenario{"mcp23008", k16x4}, Scenario{"plate", k16x2},
                                         Scenario{"plate", k20x4}, Scenario{"keys", k16x2},
                                         // The modules whose controller speaks I2C itself.
                                         Scenario{"grove-rgb-v4", k16x2}, Scenario{"grove-rgb-v5", k16x2},
                                         Scenario{"rgb1602", k16x2},
                                         Scenario{"st7032i", k16x2}, Scenario{"us2066", k16x2}),
                         scenarioName);

} // namespace
