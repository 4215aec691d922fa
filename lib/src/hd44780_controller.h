// SPDX-License-Identifier: MIT
// The HD44780 behind its expander: bringing the controller into step, and
// its instructions and text framed as port values. Every transfer goes
// through the recovery policy.
#pragma once

#include <chrono>
#include <cstdint>

#include "hd44780.h"
#include "port_expander.h"
#include "recovery_policy.h"
#include "screen_copy.h"
#include "status.h"

namespace periph {

class Hd44780Controller {
public:
    Hd44780Controller(PortExpander &expander, RecoveryPolicy &policy) : expander_(expander), policy_(policy) {}

    // The port value at rest (E low), for the expander's configuration.
    std::uint8_t idleLevel();

    // The datasheet's initialisation by instruction, ending with a clear:
    // for a controller that has just had power, or in any state.
    Status initialise(bool poweredUp);
    // Back into step after a fault, without a clear: the function-set
    // sequence (which resynchronises a controller that is half-way through
    // a byte), entry mode and display on. A controller that still holds its
    // text goes on showing it.
    Status resynchronise();
    Status clear();
    // Sends the cells of `to` that differ from `from`.
    Status update(const ScreenCopy &from, const ScreenCopy &to);
    // Writes the glyph of `slot` into CGRAM, then sets the address back in
    // DDRAM: one transaction.
    Status defineGlyph(int slot, const ScreenCopy::Glyph &rows);
    // Every glyph the copy defines.
    Status defineGlyphs(const ScreenCopy &copy);
    // The backlight bit, carried in every port value from now on; sent at
    // once, or (`use`) with the next port value.
    Status setBacklight(bool on);
    void useBacklight(bool on) { port_.backlight = on; }
    bool backlight() const { return port_.backlight; }

private:
    Status send(PortStream &stream, const char *step);
    Status functionSets(PortStream &stream);

    PortExpander &expander_;
    RecoveryPolicy &policy_;
    PortState port_;
};

} // namespace periph
