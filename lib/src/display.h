// SPDX-License-Identifier: MIT
// One display: its bus and expander (as its backpack's row says), the
// controller, the copy of what it should show, the recovery policy and, on
// a backpack with keys, the key sampler. Results are a Status. Its
// operations are called with mutex() held; the only waits under it are the
// controller's own timings.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "backpack.h"
#include "hd44780_controller.h"
#include "i2c_bus.h"
#include "key_sampler.h"
#include "port_expander.h"
#include "recovery_policy.h"
#include "open_failure.h"
#include "screen_copy.h"
#include "status.h"

namespace periph {

// What a display is: its backpack, the addresses it is looked for at (the
// first that answers), and its geometry.
struct DisplayKind {
    const BackpackRow *backpack;
    std::span<const std::uint16_t> addresses; // at most kMaxAddresses
    const DisplayGeometry *geometry;
};

class Display {
public:
    static constexpr std::size_t kMaxAddresses = 16;

    explicit Display(const DisplayKind &kind);
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // Opens the bus and initialises the display.
    static Status open(int busNumber, const DisplayKind &kind, std::shared_ptr<Display> &display);

    // Finds the expander, initialises the controller and clears the display
    // (and the copy), with the backlight on (white) and the cursor hidden.
    Status initialise();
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

    std::mutex &mutex() { return mutex_; }
    const BackpackRow &backpack() const { return *backpack_; }
    bool hasKeys() const { return keys_ != nullptr; }
    int busNumber() const { return bus_.number(); }
    const BusNode &busNode() const { return bus_.node(); }
    std::uint16_t address() const { return expander_->address(); }
    const DisplayGeometry &geometry() const { return shown_.geometry(); }

private:
    // The expander configured and the controller in step, its glyphs
    // written; then, unless `clearing` (an Init, which blanks the display
    // and the copy), the whole copy's text.
    Status bringIntoStep(bool clearing);
    // Checks for a power cycle when one is due, and brings a lost or
    // power-cycled display back. `rewritten` tells that the copy was just
    // sent in full.
    Status ensureInStep(bool &rewritten);
    // The power check: the controller read back where it can be, else the
    // expander's registers. `readBack` tells which.
    Status checkInStep(bool &inStep, bool &readBack);
    // Runs `operation(rewritten)` on a display in step. When it fails and
    // leaves the display lost, the display is brought back and the
    // operation run once more.
    template <typename Operation> Status withRecovery(Operation operation);
    // Makes `next` the copy and sends what changed.
    Status update(const ScreenCopy &next);

    std::mutex mutex_;
    const BackpackRow *backpack_;
    std::array<std::uint16_t, kMaxAddresses> addresses_{};
    DisplayWiring wiring_;
    I2cBus bus_;
    std::unique_ptr<PortExpander> expander_;
    KeyInput *keys_ = nullptr; // the expander, on a backpack with keys
    RecoveryPolicy policy_;
    Hd44780Controller controller_;
    ScreenCopy shown_; // what the display should show
    KeySampler sampler_;
    // The expander showed its power-on state and the controller has not
    // been initialised since: it may still need its power-on time.
    bool powerUpPending_ = false;
    // Cleared when a display just brought back still reads back out of
    // step: its RW line does not reach the controller.
    bool readsController_ = true;
};

} // namespace periph
