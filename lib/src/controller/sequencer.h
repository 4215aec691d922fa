// SPDX-License-Identifier: MIT
// The sequencer of an HD44780-type controller: bringing it into step, its
// instructions and text, its cells addressed by the display's geometry and
// its own settings sent as its set-up says, all carried by a link (the
// expander's pins, or a control byte on the controller's own I2C). Every
// transfer goes through the link (a failed one leaves the display lost);
// the waits the datasheet asks for are taken on the clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "controller/controller_setup.h"
#include "controller/display_geometry.h"
#include "controller/screen_copy.h"
#include "port/hd44780.h"
#include "port/instruction_link.h"
#include "support/clock.h"
#include "support/status.h"

namespace periph {

class Sequencer {
public:
    Sequencer(InstructionLink &link, const ControllerSetup &setup, const DisplayGeometry &geometry, const Clock &clock)
        : link_(link), setup_(setup), geometry_(geometry), clock_(clock) {}

    // The port value at rest, for a backpack's configuration.
    std::uint8_t idleLevel() { return link_.idleLevel(); }

    // The datasheet's initialisation by instruction, ending with a clear:
    // for a controller that has just had power (waiting its power-on time
    // first when `powerOnWait`), or in any state.
    Status initialise(bool powerOnWait);
    // Back into step after a fault, without a clear: the function-set
    // sequence (which resynchronises a controller on pins that is half-way
    // through a byte), the controller's own settings, return home (which
    // undoes a display shift), entry mode and display on. A controller that
    // still holds its text goes on showing it. `longPowered`: the
    // controller has not been reset since it was last initialised, so no
    // power-on waits are taken.
    Status resynchronise(bool longPowered);
    // A clear, always sent: a display that is gone fails it.
    Status clear();
    // The modes that decide where written text lands (the function set's
    // lines, the entry mode) sent again, for a controller just read back in
    // step: a stray instruction may have changed them without moving the
    // address counter. (The function set's first nibble would take a
    // controller reset since into 4-bit mode: hence the read just before.)
    Status reassert();
    // Whether the DDRAM cell at `address` holds `expected`, read back (a
    // data read moves the counter on, as a write does; the cursor goes back
    // under the cursor's cell after it).
    Status readsCell(std::uint8_t address, std::uint8_t expected, bool &matches);
    // Every cell of the geometry read back from DDRAM into `copy`, as the
    // glass shows it (the cursor goes back under its cell after).
    Status readText(ScreenCopy &copy);
    // Sends the cells of `to` that differ from `from`.
    Status update(const ScreenCopy &from, const ScreenCopy &to);
    // Writes the glyph of `slot` into CGRAM, then sets the address back in
    // DDRAM: one transaction.
    Status defineGlyph(int slot, const ScreenCopy::Glyph &rows);
    // Every glyph the copy defines.
    Status defineGlyphs(const ScreenCopy &copy);
    // The levels of the port's other pins (its LEDs), carried in every port
    // value from now on; sent at once, or (`use`) with the next port value.
    Status setSteady(std::uint8_t levels);
    void useSteady(std::uint8_t levels) { link_.useSteady(levels); }
    // Display control: the display on or off (its D bit; off blanks the
    // glass and keeps DDRAM), the cursor's C and B bits (0: hidden), and
    // the cell the cursor shows at, where the address counter is left after
    // every transfer while it is shown. Kept across initialise() and
    // resynchronise(); sent at once, or (`use`) with the next transfer.
    Status setCursor(std::uint8_t bits, std::uint8_t address, bool displayOn);
    void useCursor(std::uint8_t bits, std::uint8_t address, bool displayOn) {
        cursorBits_ = bits;
        cursorAddress_ = address;
        displayOn_ = displayOn;
    }
    // The controller's whole power-on time, for one that may just have had
    // power and cannot be read.
    void givePowerOnTime() const { clock_.sleep(setup_.powerOnWait); }

    // Reading the controller back, where the link can (readsController()).
    bool readsController() const { return link_.readsController(); }
    // Whether it is still busy with its power-on reset; `thenInitialised`
    // as the link takes it.
    Status readBusy(bool thenInitialised, bool &busy);
    // Whether the controller is in the state the driver left it in: its
    // address counter where the last transfer must have left it. A counter
    // that a controller out of step would also read as is first moved to
    // one that it cannot. When the driver does not know where the counter
    // is, `inStep` stays true.
    Status verify(bool &inStep);

private:
    // Sends what the link gathered; a failure leaves the counter unknown.
    Status send(Step step);
    // The function sets, then the controller's own set-up (with its settle
    // time where it just had power).
    Status functionSets(bool longPowered);
    // Return home and its wait, then entry mode and display control: the
    // settings that bringing into step and reasserting share.
    Status homeAndModes(Step step);
    // Leaves the counter at the cursor's cell when the cursor shows and it
    // is not there already.
    void placeCursor(std::optional<std::uint8_t> &counter);
    // Sends what was gathered with the cursor placed after it, and notes
    // where that leaves the counter once it went out.
    Status sendPlacingCursor();
    bool cursorShown() const { return cursorBits_ != 0; }
    std::uint8_t displayControl() const {
        return static_cast<std::uint8_t>((displayOn_ ? hd44780::kDisplayOn : hd44780::kDisplayOff) | cursorBits_);
    }

    InstructionLink &link_;
    const ControllerSetup &setup_;
    const DisplayGeometry &geometry_;
    const Clock &clock_;
    // A clear still executing: the next transfer waits for it, so that the
    // wait overlaps with what the program does in between.
    Clock::TimePoint busyUntil_{};
    void startsBusy(std::chrono::microseconds duration);
    void waitUntilReady();
    std::uint8_t cursorBits_ = 0;
    std::uint8_t cursorAddress_ = 0;
    bool displayOn_ = true;
    // Where the address counter is after the last transfer, when known.
    std::optional<std::uint8_t> address_;
};

} // namespace periph
