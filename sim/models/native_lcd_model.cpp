// SPDX-License-Identifier: MIT
#include "native_lcd_model.h"

#include <cstdio>

namespace periphsim {
namespace {

// From power to the first instruction: the AiP31068L's and ST7032i's 40 ms;
// the US2066's internal reset, up to 100 ms.
Micros powerOnSettle(NativeController kind) { return kind == NativeController::Us2066 ? 100'000 : 40'000; }

// Looks at the top three bits alone: 0x38 & 0xE0 is 0x20 and matches, while 0x79 gives 0x60 and
// does not.
constexpr bool isFunctionSet(std::uint8_t value) { return (value & 0xE0) == 0x20; }

} // namespace

// lcd_ gets the member name_, since the parameter has been moved from by then; this needs name_
// declared before lcd_.
NativeLcdModel::NativeLcdModel(ViolationLog &violations, std::string name, std::uint16_t address,
                               NativeController kind)
    : violations_(violations), name_(std::move(name)), address_(address), kind_(kind), lcd_(violations, name_) {
    lcd_.takeWholeBytes(powerOnSettle(kind));
    resetTables();
}

// Shared by construction and power cycle. Clearing the awaiting fields matters: a command cut off
// by the power loss must not swallow the first byte sent afterwards.
void NativeLcdModel::resetTables() {
    extended_ = icons_ = booster_ = follower_ = iconRam_ = false;
    contrastHigh_ = contrastLow_ = bias_ = 0;
    re_ = sd_ = false;
    awaitingData_ = awaitingParam_ = 0;
    for (std::uint8_t &setting : oled_) {
        setting = 0;
    }
    oled_[0x81 & 0x0F] = 0x7F; // the US2066's contrast at reset
    selectionA_ = 0x5C;
    selectionB_ = 0x00;
    fourLines_ = false;
}

void NativeLcdModel::powerCycle(Micros now) {
    lcd_.powerOn(now);
    resetTables();
    if (companion_ != nullptr) {
        companion_->powerCycle(now);
    }
}

// The framing state is local, so each transaction starts at a control byte, while table selections
// and awaited bytes persist between transactions. Example: 80 38 40 48 69 gives instruction 0x38,
// then a control byte with Co = 0 and RS = 1, so 0x48 and 0x69 are both data.
void NativeLcdModel::write(std::span<const std::uint8_t> bytes, const ByteTimes &times) {
    bool control = true; // the next byte is a control byte
    bool continues = false, rs = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const Micros at = times.of(i + 1);
        if (control) {
            continues = (bytes[i] & 0x80) != 0;
            rs = (bytes[i] & 0x40) != 0;
            // Stray bits are only reported; Co and RS from the same byte still apply.
            if ((bytes[i] & 0x3F) != 0) {
                char what[64];
                std::snprintf(what, sizeof what, "control byte 0x%02X has bits 5..0 set", bytes[i]);
                violations_.flag(at, name_, what);
            }
            control = false;
            continue;
        }
        deliver(rs, bytes[i], at);
        // After Co = 0 this stays false, so no later byte in the transaction is taken for a
        // control byte.
        control = continues;
    }
}

void NativeLcdModel::read(std::span<std::uint8_t> bytes, const ByteTimes &times) {
    violations_.flag(times.of(0), name_, "read of a controller that cannot be read (a read may hold the bus)");
    for (std::uint8_t &byte : bytes) {
        byte = 0xFF;
    }
}

void NativeLcdModel::deliver(bool rs, std::uint8_t value, Micros now) {
    switch (kind_) {
    case NativeController::St7032:
        st7032(rs, value, now);
        return;
    case NativeController::Us2066:
        us2066(rs, value, now);
        return;
    case NativeController::None:
    case NativeController::Aip31068:
        break;
    }
    lcd_.write(rs, value, now);
}

void NativeLcdModel::st7032(bool rs, std::uint8_t value, Micros now) {
    if (rs) {
        // Icon data must not reach the text display, so only its execution time is passed on.
        if (iconRam_) {
            lcd_.ownInstruction(now, Hd44780Model::kDataWriteTime); // an icon's segments
            return;
        }
        lcd_.write(true, value, now);
        return;
    }
    if (isFunctionSet(value)) {
        // Tested ahead of the extended table, so IS can be switched either way at any time. 0x39
        // sets IS and reaches the display as 0x38.
        extended_ = (value & 0x01) != 0;
        lcd_.write(false, static_cast<std::uint8_t>(value & ~0x05), now); // IS and DH are its own
        return;
    }
    if (value & 0x80) {
        iconRam_ = false;
    } else if (extended_ && (value & 0xF0) == 0x10) {
        bias_ = value & 0x0F;
        lcd_.ownInstruction(now);
        return;
    } else if (extended_ && (value & 0xC0) == 0x40) {
        switch (value & 0xF0) {
        case 0x40: iconRam_ = true; break;
        // Contrast is split over two instructions: 0x56 turns the booster on and sets the high
        // bits to 2, 0x74 sets the low bits to 4, and contrast() gives 0x24, or 36.
        case 0x50:
            icons_ = (value & 0x08) != 0;
            booster_ = (value & 0x04) != 0;
            contrastHigh_ = value & 0x03;
            break;
        case 0x60: follower_ = (value & 0x08) != 0; break;
        case 0x70: contrastLow_ = value & 0x0F; break;
        }
        lcd_.ownInstruction(now);
        return;
    } else if (value & 0x40) {
        iconRam_ = false; // CGRAM
    }
    lcd_.write(false, value, now);
}

void NativeLcdModel::us2066(bool rs, std::uint8_t value, Micros now) {
    if (rs) {
        // The data byte after 0x71 or 0x72 is a setting, not a character, so it is taken here and
        // never shown.
        if (awaitingData_ == 0x71) {
            selectionA_ = value;
        } else if (awaitingData_ == 0x72) {
            selectionB_ = value;
        }
        if (awaitingData_ != 0) {
            awaitingData_ = 0;
            lcd_.ownInstruction(now);
            return;
        }
        lcd_.write(true, value, now);
        return;
    }
    // Must come before the function set test, as a parameter can have the same bits: 0x81 then
    // 0x3F sets contrast 63 and leaves RE alone.
    if (awaitingParam_ != 0) {
        // The low four bits are distinct for the commands accepted below (1, 5, 9, 10, 11, 12), so
        // sixteen slots suffice.
        oled_[awaitingParam_ & 0x0F] = value;
        awaitingParam_ = 0;
        lcd_.ownInstruction(now);
        return;
    }
    // Recognised whatever RE and SD are, which is how a driver gets back to the basic table: 0x2A
    // sets RE, 0x28 clears it.
    if (isFunctionSet(value)) {
        // RE is bit 1 in either table; with RE = 0 it is the HD44780's.
        re_ = (value & 0x02) != 0;
        if (re_) {
            lcd_.ownInstruction(now);
        } else {
            lcd_.write(false, value, now);
        }
        return;
    }
    if (!re_) {
        lcd_.write(false, value, now);
        return;
    }
    // While SD is set, 0x71, 0x72 and the 0x08 group are not interpreted; 0x78 returns to the RE
    // table.
    if (sd_) {
        switch (value) {
        case 0x81: case 0xD5: case 0xD9: case 0xDA: case 0xDB: case 0xDC: awaitingParam_ = value; break;
        case 0x78: sd_ = false; break;
        case 0x79: break;
        default: break;
        }
    } else if (value == 0x71 || value == 0x72) {
        awaitingData_ = value;
    } else if (value == 0x79) {
        sd_ = true;
    } else if ((value & 0xF8) == 0x08) {
        fourLines_ = (value & 0x01) != 0; // NW
    }
    lcd_.ownInstruction(now);
}

std::optional<int> NativeLcdModel::contrast() const {
    switch (kind_) {
    case NativeController::St7032: return contrastHigh_ << 4 | contrastLow_;
    case NativeController::Us2066: return oled_[0x81 & 0x0F];
    case NativeController::None:
    case NativeController::Aip31068: break;
    }
    return std::nullopt;
}

// Booster and follower matter for the ST7032i alone; every other kind counts as driven.
bool NativeLcdModel::glassDriven() const {
    return kind_ != NativeController::St7032 || (booster_ && follower_);
}

} // namespace periphsim
