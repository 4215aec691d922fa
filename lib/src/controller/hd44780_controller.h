// SPDX-License-Identifier: MIT
// The HD44780 behind its display port: bringing the controller into step, and
// its instructions and text framed as port values for the backpack's
// wiring, its cells addressed by the display's geometry. Every transfer
// goes through the transport (a failed one leaves the display lost); the
// waits the datasheet asks for are taken on the clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "controller/display_geometry.h"
#include "port/hd44780.h"
#include "port/display_port.h"
#include "controller/transport.h"
#include "controller/screen_copy.h"
#include "support/clock.h"
#include "support/status.h"

namespace periph {

class Hd44780Controller {
public:
    Hd44780Controller(DisplayPort &port, const DisplayPortBits &wiring, const DisplayGeometry &geometry,
                      const Clock &clock)
        : displayPort_(port), wiring_(wiring), geometry_(geometry), clock_(clock) {}

    // The port value at rest (E low), for the backpack's configuration.
    std::uint8_t idleLevel();

    // The datasheet's initialisation by instruction, ending with a clear:
    // for a controller that has just had power (waiting its power-on time
    // first when `powerOnWait`), or in any state.
    Status initialise(bool powerOnWait);
    // Back into step after a fault, without a clear: the function-set
    // sequence (which resynchronises a controller that is half-way through
    // a byte), return home (which undoes a display shift), entry mode and
    // display on. A controller that still holds its text goes on showing
    // it. `longPowered`: the controller has not been reset since it was
    // last initialised, so each function set takes an instruction's time,
    // not the waits of the first ones after power-on.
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
    void useSteady(std::uint8_t levels) { port_.steady = levels; }
    // The controller's whole power-on time, for one that may just have had
    // power and cannot be read.
    void givePowerOnTime() const;

    // Reading the controller back, where the port can (readsDisplay()).
    // Whether it is still busy with its power-on reset: in 8-bit mode, in
    // 4-bit mode and out of nibble step alike, either nibble read shows it.
    Status readBusy(bool &busy);
    // Whether the controller is in the state the driver left it in: its
    // address counter where the last transfer must have left it. After a
    // power cycle it is in 8-bit mode, where both nibble reads return the
    // upper half of the counter; a counter whose halves would read the same
    // is first moved to one that cannot (5 bytes more). A controller out of
    // nibble step reads its halves swapped. Either shows as a mismatch. When
    // the driver does not know where the counter is, `inStep` stays true.
    Status verify(bool &inStep);

private:
    PortStream stream() { return PortStream(wiring_, port_); }
    // Sends the stream. One that fails may have gone out in part, with E
    // left high and the controller half-way through an instruction: before
    // it is sent again, E falls alone and the controller is brought back
    // into nibble step (see recoverFromCut). A stream of the initialisation
    // (Step::Initialisation) is not sent again: E falls alone, and it fails.
    Status send(PortStream &stream, Step step);
    // What a stream cut short leaves is mended: E falls alone, on the
    // levels the port holds; the function-set sequence, with the waits of
    // an initialisation, puts the controller in nibble step again, its
    // first nibble completing any instruction half sent into one that only
    // moves the address counter (or returns home, whose time it is given);
    // the counter is set back where the stream found it. 0 or the errno of the transfer that failed.
    // (Read cycles cut short are mended so too: the sequence also ends a
    // read, and undoes the nibble it may have taken.)
    // RS is left as `rs`, where the stream to send again starts.
    int recoverFromCut(std::optional<std::uint8_t> counter, bool rs);
    Status functionSets(PortStream &stream, bool longPowered = false);
    // Return home and its wait, then entry mode and display control: the
    // settings that bringing into step and reasserting share.
    Status homeAndModes(PortStream &stream, Step step);
    // Set DDRAM address. A reset controller is in 8-bit mode, where each
    // nibble is a whole instruction and a nibble 2 is "function set, 4-bit":
    // that would put it back in nibble step behind the driver's back, so no
    // instruction but the function sets has a nibble 2. An address with a
    // low nibble 2 is set one lower and the cursor moved right.
    static void setAddress(PortStream &stream, std::uint8_t address);
    // Leaves the counter at the cursor's cell when the cursor shows and it
    // is not there already.
    void placeCursor(PortStream &stream, std::optional<std::uint8_t> &counter) const;
    // Sends `stream` with the cursor placed after it, and notes where that
    // leaves the counter once it went out.
    Status sendPlacingCursor(PortStream &stream);
    bool cursorShown() const { return cursorBits_ != 0; }
    std::uint8_t displayControl() const {
        return static_cast<std::uint8_t>((displayOn_ ? hd44780::kDisplayOn : hd44780::kDisplayOff) | cursorBits_);
    }
    // The busy flag and address counter as two nibble reads, high first.
    Status readStatus(std::uint8_t &high, std::uint8_t &low) { return readCycles(false, high, low); }
    // Two nibble reads of the status (`data` false) or of the byte at the
    // counter, high nibble first.
    Status readCycles(bool data, std::uint8_t &high, std::uint8_t &low);

    DisplayPort &displayPort_;
    const DisplayPortBits &wiring_;
    const DisplayGeometry &geometry_;
    const Clock &clock_;
    PortState port_;
    std::uint8_t cursorBits_ = 0;
    std::uint8_t cursorAddress_ = 0;
    bool displayOn_ = true;
    // Where the address counter is after the last transfer, when known.
    std::optional<std::uint8_t> address_;
};

} // namespace periph
