// SPDX-License-Identifier: MIT
// The waits the library takes, on a clock of the test's own: the
// controller's initialisation by instruction, the power check's schedule
// and the key sampler's pace, with no real sleep.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "controller/sequencer.h"
#include "port/pin_link.h"
#include "display/key_sampler.h"
#include "display/power_check.h"
#include "backpack/backpack.h"

using namespace std::chrono_literals;
using std::chrono::microseconds;

namespace {

// A clock that moves only when slept on or told to.
class FakeClock final : public periph::Clock {
public:
    TimePoint now() const override { return now_; }
    void sleep(microseconds duration) const override {
        sleeps.push_back(duration);
        now_ += duration;
    }
    void advance(microseconds duration) { now_ += duration; }
    mutable std::vector<microseconds> sleeps;

private:
    mutable TimePoint now_{std::chrono::hours(1)};
};

// Takes every port value; what the controller sent, transaction by
// transaction, is what the test reads.
class RecordingExpander final : public periph::DisplayPort, public periph::KeyReader {
public:
    int writePort(std::span<const std::uint8_t> values) override {
        transactions.emplace_back(values.begin(), values.end());
        return 0;
    }
    bool readsDisplay() const override { return false; }
    int readPins(std::uint8_t &) override { return 0; }
    int letEnableFall(std::uint8_t) override { return 0; }
    int readKeys(std::uint8_t &levels, bool &unconfigured) override {
        levels = 0x1F;
        unconfigured = false;
        ++keyReads;
        return 0;
    }
    std::vector<std::vector<std::uint8_t>> transactions;
    int keyReads = 0;
};

const periphtables::BackpackRow &pcf8574() { return periphtables::kBackpacks[0]; }

TEST(ControllerTiming, InitialisationWaitsTheDatasheetsTimesOnTheClock) {
    FakeClock clock;
    RecordingExpander expander;
    const periph::DisplayPortBits wiring = periph::portBits(pcf8574());
    periph::PinLink link(expander, wiring, true, clock);
    const periph::ControllerSetup setup = periph::setupFor(pcf8574(), true, std::nullopt);
    periph::Sequencer controller(link, setup, periphtables::k16x2, clock);
    ASSERT_FALSE(controller.initialise(true).failed());
    // Power-on, after the first and the second function set. The clear
    // comes last, and its time is waited before the next transfer, so that
    // it overlaps with what the caller does in between.
    EXPECT_EQ(clock.sleeps, (std::vector<microseconds>{15'000us, 4'100us, 100us}));
    // Each wait splits the transfers: nothing is sent while the controller is busy.
    EXPECT_EQ(expander.transactions.size(), 3u);

    clock.sleeps.clear();
    ASSERT_FALSE(controller.initialise(false).failed());
    EXPECT_EQ(clock.sleeps, (std::vector<microseconds>{2'000us, 4'100us, 100us}))
        << "the clear before, then no power-on wait when not asked";
    // No clear; return home (which undoes a display shift) waits as long.
    clock.sleeps.clear();
    ASSERT_FALSE(controller.resynchronise(false).failed());
    EXPECT_EQ(clock.sleeps, (std::vector<microseconds>{2'000us, 4'100us, 100us, 2'000us}));
    clock.sleeps.clear();
    ASSERT_FALSE(controller.resynchronise(true).failed());
    EXPECT_EQ(clock.sleeps, (std::vector<microseconds>{2'000us, 2'000us}))
        << "a controller long powered needs only the time of an instruction half sent, then return home's";
    // A clear's wait is the next transfer's, what is left of it when that comes.
    ASSERT_FALSE(controller.clear().failed());
    clock.sleeps.clear();
    clock.advance(500us);
    ASSERT_FALSE(controller.setCursor(0, 0, true).failed());
    EXPECT_EQ(clock.sleeps, (std::vector<microseconds>{1'500us})) << "what is left of the clear's 2 ms";
}

TEST(ControllerTiming, PowerCheckFallsDue950MsAfterTheDisplayWasLastSeenInStep) {
    FakeClock clock;
    periph::PowerCheck check(clock);
    check.seen();
    clock.advance(949'999us);
    EXPECT_FALSE(check.due());
    clock.advance(1us);
    EXPECT_TRUE(check.due());
    check.seen();
    EXPECT_FALSE(check.due()) << "seen again: a full interval from now";
}

TEST(ControllerTiming, KeysAreSampledEvery15Ms) {
    FakeClock clock;
    RecordingExpander keys;
    periph::KeySampler sampler(clock);
    EXPECT_LE(sampler.untilDue().count(), 0) << "the first sample is due at once";
    std::uint8_t levels = 0;
    ASSERT_FALSE(sampler.sample(keys, levels).failed());
    EXPECT_EQ(levels, 0x1F);
    EXPECT_EQ(sampler.untilDue(), 15'000us);
    clock.advance(3'000us);
    EXPECT_EQ(sampler.untilDue(), 12'000us);
    clock.advance(12'000us);
    EXPECT_LE(sampler.untilDue().count(), 0);
    EXPECT_EQ(keys.keyReads, 1) << "the sampler only says when; the caller waits";
}

} // namespace
