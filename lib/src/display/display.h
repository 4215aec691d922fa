// SPDX-License-Identifier: MIT
// One display: its bus and backpack (an expander wired as the backpack's
// row says, or the module of a controller that speaks I2C itself), the
// controller's sequencer and the link that carries it, the copy of what it should show and of what it was last sent,
// and, on a backpack with keys, the key sampler. Each operation changes
// what the display should show and calls sync(), which brings a lost or
// power-cycled display back (everything sent again from the copy) and then
// sends what changed. Results are a Status. Operations are called with
// mutex() held; the only waits under it are the controller's own timings.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include <sys/types.h>

#include "bus/i2c_bus.h"
#include "bus/owner_lock.h"
#include "controller/controller_setup.h"
#include "controller/sequencer.h"
#include "controller/screen_copy.h"
#include "display/key_sampler.h"
#include "display/power_check.h"
#include "display/scrub_schedule.h"
#include "backpack/backpack.h"
#include "support/clock.h"
#include "support/status.h"

namespace periph {

// What a display is: its backpack, the addresses it is looked for at (the
// first that answers), and its geometry.
struct DisplayKind {
    const BackpackRow *backpack;
    std::span<const std::uint16_t> addresses; // at most kMaxAddresses
    const DisplayGeometry *geometry;
    // How long the scrub takes to send everything the display owns again.
    std::chrono::milliseconds scrubPeriod = ScrubSchedule::kDefaultPeriod;
    // The controller's contrast, where it sets one (none: the row's default).
    std::optional<int> contrast = std::nullopt;
};

class Display {
public:
    static constexpr std::size_t kMaxAddresses = 16;

    explicit Display(const DisplayKind &kind, const Clock &clock = systemClock());
    ~Display(); // its keeper stopped first
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // Initialises the display on this open bus.
    // `keepGlass`: as initialiseKeepingGlass() does.
    static Status open(I2cBus &&bus, const DisplayKind &kind, std::shared_ptr<Display> &display,
                       bool keepGlass = false);
    // The same for a display made by hand (on a clock of its own, say).
    Status start(I2cBus &&bus, bool keepGlass = false);
    Status start(int busNumber);

    // Finds the expander, initialises the controller and clears the display
    // (and the copy), with the backlight on (white) and the cursor hidden.
    Status initialise();
    // The same without a clear, for a display another program wrote: the
    // controller is brought into step (initialised only when it had just
    // had power) and its text read back into the copy where it can be
    // read; elsewhere the copy does not know the text, which is never sent
    // until written (a power cycle then blanks it).
    Status initialiseKeepingGlass();
    Status clear();
    // Writes text from (column, line), clipped at the last column; only the
    // cells that change go to the bus.
    Status write(int column, int line, const char *text);
    // Shows exactly these two texts, each clipped and padded with blanks.
    Status showLines(const char *line0, const char *line1);
    // How long until the next key sample is due; readKeys() samples at once.
    std::chrono::microseconds untilKeySample() const { return sampler_.untilDue(); }
    Status readKeys(std::uint8_t &levels);
    // Defines custom character `slot` (0..7); the same rows again cost nothing.
    Status defineChar(int slot, const ScreenCopy::Glyph &rows);
    Status setBacklight(bool on) { return setColour(on ? kWhite : 0); }
    // The backlight's colour (bits 1 red, 2 green, 4 blue); one LED is lit
    // by any colour but 0.
    Status setColour(unsigned colour);
    // The cursor: display control's C and B bits (0 hidden) at a cell.
    Status setCursor(int column, int line, std::uint8_t bits);
    // The glass blanked (off) or showing DDRAM again; the text is kept.
    Status setDisplayOn(bool on);

    // What a call does besides its own work, for the keeper of a program
    // that makes none: the check and the bring-back, then the scrub's
    // slice, when due. How long until either falls due.
    Status upkeep();
    std::chrono::microseconds untilUpkeep() const;
    // The scrub's period from now on (an open of the display again may
    // name another).
    void useScrubPeriod(std::chrono::milliseconds period) { scrub_.usePeriod(period); }
    std::chrono::milliseconds scrubPeriod() const { return scrub_.period(); }
    // Whether the library's own thread keeps it (display_keeper.h sets it).
    bool kept() const { return kept_.load(std::memory_order_relaxed); }
    void markKept(bool kept) { kept_.store(kept, std::memory_order_relaxed); }
    // Called under mutex() by every call that drives the display. In a
    // forked child's first such call, the parent may have driven the
    // display since the fork, so the expander's pins and the controller's
    // counter are not what this copy last sent: the display counts as lost
    // and the next sync brings it back.
    void driveFromThisProcess();

    std::mutex &mutex() { return mutex_; }
    const BackpackRow &backpack() const { return backpack_->row(); }
    bool hasKeys() const { return keys_ != nullptr; }
    int busNumber() const { return bus_.number(); }
    const BusNode &busNode() const { return bus_.node(); }
    std::uint16_t address() const { return backpack_->address(); }
    const DisplayGeometry &geometry() const { return shown_.geometry(); }
    // The contrast the open asked for (none: the controller's default).
    std::optional<int> contrast() const { return contrast_; }
    // How often the display has been brought into step, its initialisation
    // included (a test sees a recovery begin by it).
    unsigned broughtIntoStep() const { return broughtIntoStep_.load(); }

private:
    struct Cursor {
        std::uint8_t bits = 0; // hidden
        std::uint8_t address = 0;
        bool displayOn = true;
        bool operator==(const Cursor &) const = default;
    };

    // Brings a lost or power-cycled display back, then sends what differs
    // between what it should show and what it was sent, then the scrub's
    // slice when one is due. When a transfer keeps failing, the display is
    // brought back once more within the call.
    Status sync();
    // Checks for a power cycle when one is due, and brings a lost or
    // power-cycled display back, checking it again before it counts as in
    // step (a fault may fall inside the bring-back).
    Status bringBackIfNeeded();
    // The expander configured and the controller in step, its LEDs, cursor
    // and glyphs as they should be; then, unless `clearing` (an Init, which
    // blanks the display), the whole copy's text. Everything counts as sent.
    Status bringIntoStep(bool clearing);
    // The same, begun again where a transfer of it failed (up to
    // kTransferAttempts times in all), unless nothing answers.
    Status bringIntoStepAgainAndAgain(bool clearing);
    // The scrub's slice when one is due, on a display in step; a slice
    // that finds the display reset or lost brings it back.
    Status scrubIfDue();
    Status scrubSlice(const ScrubSchedule::Slice &slice);
    // The scrub's modes: function set, return home (no display shift),
    // entry mode and display control, by the whole function-set sequence,
    // which also puts the controller in nibble step. That would bring a
    // controller reset since the last check into step as well, so where the
    // controller can be read a cell that shows text is read back after it:
    // a reset has blanked it.
    Status restoreModes();
    // Every glyph, and unless `text` is false (an Init: the display was just
    // cleared) every cell; then they count as sent.
    Status sendEverything(bool text);
    // The power check: the expander's registers that a reset changes (a
    // port read of 2 bytes on a PCF8574, one or two register reads of 4 or
    // 8 bytes on the MCP backpacks); or, with `readController` (after a
    // bring-back, where the controller can be read), the controller's
    // counter read back, 13 bytes. `readBack` tells which was done.
    Status checkInStep(bool &inStep, bool &readBack, bool readController);
    // The controller read back before a slice of the scrub: one out of
    // step is left to the check's bring-back, which hears why.
    Status readBackInStep();
    // Sends the clear, glyphs, text, LEDs and cursor that differ from what
    // was sent.
    Status sendChanges();
    // A failed transfer leaves the display lost.
    Status noted(const Status &status) {
        inStep_ = inStep_ && !status.failed();
        blankByClear_ = blankByClear_ && !status.failed();
        return status;
    }

    std::mutex mutex_;
    const Clock &clock_;
    std::array<std::uint16_t, kMaxAddresses> addresses_{};
    I2cBus bus_;
    std::unique_ptr<Backpack> backpack_;
    KeyReader *keys_; // null on a backpack without keys
    std::optional<int> contrast_;
    ControllerSetup setup_;
    std::unique_ptr<InstructionLink> link_;
    Sequencer controller_;
    PowerCheck powerCheck_;
    ScrubSchedule scrub_;
    KeySampler sampler_;
    // What the display should show, and what it was last sent.
    ScreenCopy shown_;
    ScreenCopy sent_;
    bool clearPending_ = false; // a clear to send before the text
    // The last that changed the controller's text was its clear: a clear
    // now would change nothing on the glass, and is not sent.
    bool blankByClear_ = false;
    bool checkInsteadOfClear_ = false; // for the call under way
    unsigned colour_ = kWhite, sentColour_ = kWhite;
    Cursor cursor_, sentCursor_;
    // False until initialised, and after a failed transfer or a check that
    // found it power-cycled: the next sync brings it back.
    bool inStep_ = false;
    // The expander showed its power-on state and the controller has not
    // been initialised since: it may still need its power-on time.
    bool powerUpPending_ = false;
    // The call under way checked the display or brought it back: the
    // scrub's slice waits for the next call.
    bool checkedThisCall_ = false;
    // When the bring-back under way began: the display counts as seen in
    // step from then, not from when it ended.
    Clock::TimePoint bringingBackSince_{};
    // Cleared when a display just brought back still reads back out of
    // step: its RW line does not reach the controller.
    bool readsController_ = true;
    // The last read-back found the controller out of step.
    bool readBackMismatch_ = false;
    std::atomic<unsigned> broughtIntoStep_{0};
    std::atomic<bool> kept_{false};
    pid_t drivenBy_; // the process whose calls last drove it
    OwnerLock owner_; // taken once the backpack answered, before any write
};

} // namespace periph
