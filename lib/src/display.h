// SPDX-License-Identifier: MIT
// One display: its bus and expander, the controller, the copy of what it
// should show, the recovery policy and, on the display with keys, the key
// sampler. Results are a Status. Its operations are called with mutex()
// held; the only waits under it are the controller's own timings.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "hd44780_controller.h"
#include "i2c_bus.h"
#include "key_sampler.h"
#include "port_expander.h"
#include "recovery_policy.h"
#include "open_failure.h"
#include "screen_copy.h"
#include "status.h"

namespace periph {

enum class ExpanderKind { Pcf8574, Mcp23017 };

class Display {
public:
    explicit Display(ExpanderKind kind);
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // Opens the bus and initialises the display.
    static Status open(int busNumber, ExpanderKind kind, std::shared_ptr<Display> &display);

    // Finds the expander, initialises the controller and clears the display
    // (and the copy), with the backlight on.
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
    Status setBacklight(bool on);

    std::mutex &mutex() { return mutex_; }
    ExpanderKind kind() const { return kind_; }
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
    ExpanderKind kind_;
    I2cBus bus_;
    std::unique_ptr<PortExpander> expander_;
    Mcp23017 *keys_ = nullptr; // the expander, on the display with keys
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
