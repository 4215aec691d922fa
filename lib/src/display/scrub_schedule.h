// SPDX-License-Identifier: MIT
// What no read can see (a stray instruction or a wrong character that noise
// made of a byte, a glyph, an expander register the check does not read) is
// mended by the scrub: all the state the display owns is sent again, one
// slice at a call once a slice is due, the whole round once a period. The
// slices, in turn: the expander's registers, the controller's modes (function
// set, entry mode, display control, no shift), the glyphs, then each line of
// text. A call that finds no slice due sends nothing more.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

#include "descriptions.h"
#include "support/clock.h"

namespace periph {

class ScrubSchedule {
public:
    // Within 2 s of a fault on any geometry, for a program that calls at
    // least once a slice (every 285 ms on a 20x4, the most slices).
    static constexpr std::chrono::milliseconds kDefaultPeriod = periphtables::kDefaultScrubPeriod;

    enum class Part { Expander, Modes, Glyphs, Line };
    struct Slice {
        Part part;
        int line; // Part::Line
    };

    ScrubSchedule(const Clock &clock, int lines, std::chrono::milliseconds period = kDefaultPeriod)
        : clock_(clock), slices_(kFixedSlices + lines), period_(period),
          interval_(std::chrono::duration_cast<std::chrono::microseconds>(period) / slices_),
          nextDue_(clock.now() + interval_) {}

    // The slice due now, if any.
    std::optional<Slice> due() const {
        if (clock_.now() < nextDue_) {
            return std::nullopt;
        }
        if (next_ < kFixedSlices) {
            return Slice{static_cast<Part>(next_), 0};
        }
        return Slice{Part::Line, next_ - kFixedSlices};
    }
    // The slice due went out: the next is due an interval after it was, so
    // that late calls do not stretch the round; a program that made no call
    // for longer than a slice goes on from now, one slice a call.
    void sent() {
        next_ = (next_ + 1) % slices_;
        nextDue_ += interval_;
        if (const Clock::TimePoint now = clock_.now(); nextDue_ + interval_ < now) {
            nextDue_ = now;
        }
    }
    std::chrono::microseconds untilDue() const {
        return std::max(std::chrono::microseconds(0),
                        std::chrono::duration_cast<std::chrono::microseconds>(nextDue_ - clock_.now()));
    }
    // The round takes `period` from the next slice on.
    void usePeriod(std::chrono::milliseconds period) {
        const std::chrono::microseconds interval = std::chrono::duration_cast<std::chrono::microseconds>(period) / slices_;
        nextDue_ += interval - interval_;
        interval_ = interval;
        period_ = period;
    }
    std::chrono::milliseconds period() const { return period_; }
    // How often a slice is due; the round takes `slices()` of them.
    std::chrono::microseconds interval() const { return interval_; }
    int slices() const { return slices_; }

private:
    static constexpr int kFixedSlices = 3; // expander, modes, glyphs

    const Clock &clock_;
    int slices_;
    std::chrono::milliseconds period_;
    std::chrono::microseconds interval_;
    int next_ = 0;
    Clock::TimePoint nextDue_;
};

} // namespace periph
