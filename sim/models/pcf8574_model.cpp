// SPDX-License-Identifier: MIT
#include "pcf8574_model.h"

namespace periphsim {

Pcf8574Model::Pcf8574Model(ViolationLog &violations, std::string name, std::uint16_t address, bool firstByteOnly,
                           const BackpackRow &row)
    : row_(row), name_(std::move(name)), address_(address), firstByteOnly_(firstByteOnly), lcd_(violations, name_) {
    // Powered long before the program starts, and not written since.
    lcd_.powerOn(Hd44780Model::kPoweredLongAgo, displayPins(row_, {port_, 0xFF}));
}

void Pcf8574Model::powerCycle(Micros now) {
    port_ = 0xFF;
    lcd_.powerOn(now, displayPins(row_, {port_, 0xFF}));
}

void Pcf8574Model::drive(std::uint8_t value, Micros at) {
    port_ = value;
    lcd_.setPins(displayPins(row_, {value, 0xFF}), at);
}

void Pcf8574Model::write(std::span<const std::uint8_t> bytes, const ByteTimes &times) {
    // Each byte drives the port after its acknowledge.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (firstByteOnly_ && i > 0) {
            break;
        }
        drive(bytes[i], times.of(i + 1));
    }
}

void Pcf8574Model::read(std::span<std::uint8_t> bytes, const ByteTimes &) {
    // Reading returns the pins. A pin written 0 is driven low; one written 1
    // is only pulled up, so it reads what the display drives on it: D4..D7
    // during a read cycle, nothing (high) otherwise.
    const std::uint8_t outside = displayDrives(row_, lcd_, 0);
    for (std::uint8_t &byte : bytes) {
        byte = port_ & outside;
    }
}

} // namespace periphsim
