// SPDX-License-Identifier: MIT
#include "virtual_board.h"

#include <cstdio>

namespace boardsim {
namespace {

using namespace std::string_literals;

constexpr int kGpioLines = 54;
constexpr unsigned kStandardModeKhz = 100;

} // namespace

// Reads the models without taking a lock. frames(), pictures() and the checks after a plug change
// or power cycle call it inside the bus's inspect, and the constructor calls it before the device
// is attached.
Frame currentFrame(const DisplaySlot &slot) {
    Frame frame;
    for (int line = 0; line < slot.geometry->lines; ++line) {
        frame.lines.push_back(slot.lcd->visibleLine(*slot.geometry, line));
    }
    frame.leds = slot.leds();
    frame.backlight = frame.leds[0] || frame.leds[1] || frame.leds[2];
    // A native module must also be driving its glass. With no native model the controller's own
    // display bit decides alone.
    frame.displayOn = slot.lcd->displayOn() && (slot.native == nullptr || slot.native->glassDriven());
    if (slot.native != nullptr) {
        frame.contrast = slot.native->contrast();
    }
    frame.cursor = slot.lcd->cursorCell(*slot.geometry);
    // The shape flags stay false while there is no cursor cell, so changing the shape of a hidden
    // cursor leaves the frames equal.
    if (frame.cursor) {
        frame.cursorLine = slot.lcd->cursorShown();
        frame.cursorBlink = slot.lcd->cursorBlinks();
    }
    for (std::size_t code = 0; code < frame.cgram.size(); ++code) {
        for (std::size_t row = 0; row < 8; ++row) {
            // Eight rows per character: code 2, row 3 is CGRAM address 19, and the last is 63. The
            // mask keeps the five dot columns, so a change in the upper three bits alone does not
            // count as a new frame.
            frame.cgram[code][row] = slot.lcd->cgram(static_cast<std::uint8_t>(code * 8 + row)) & 0x1F;
        }
    }
    return frame;
}

bool Frame::usesCustomCharacters() const {
    for (const std::string &line : lines) {
        for (char c : line) {
            // The cast matters where char is signed: 0xA5 would be -91 there and pass as a custom
            // character.
            if (static_cast<unsigned char>(c) < 0x10) {
                return true;
            }
        }
    }
    return false;
}

namespace {

// The model of a display, wired as its backpack's row says.
void makeModel(DisplaySlot &slot, std::uint16_t address, periphsim::ViolationLog &violations) {
    periphsim::DisplayModel model = periphsim::makeDisplayModel(*slot.backpack, violations, slot.name, address);
    slot.lcd = model.lcd;
    slot.keys = model.keys;
    slot.leds = std::move(model.leds);
    slot.device = std::move(model.device);
    slot.companion = std::move(model.companion);
    slot.native = model.native;
}

} // namespace

VirtualBoard::VirtualBoard(const std::vector<BoardDisplay> &displays, unsigned busKhz,
                           std::function<void(const DisplaySlot &)> onFrame)
    : onFrame_(std::move(onFrame)) {
    // The s suffix keeps the written NUL as part of the string's length; a plain literal turned
    // into a std::string would end before it.
    testbed_.setCompatible("periph,virtual-board\0"s);
    // The model's name, as a Pi's firmware gives it: NUL-terminated.
    testbed_.writeSysFile("firmware/devicetree/base/model", "periph virtual board\0"s);
    testbed_.addGpioChip("periph-virtual-gpio", 0, kGpioLines, "periph-gpio", "periph,virtual-gpio\0"s);
    displays_.reserve(displays.size());
    for (const BoardDisplay &display : displays) {
        // Displays with the same bus number share one bus, made when the first of them comes up. A
        // busKhz of 400 gives a paced 400 kHz bus, 0 an unpaced one modelled at 100.
        if (!buses_.count(display.bus)) {
            // Paced in real time, so the program runs at the board's speed. Without
            // pacing the models still time the bytes at the standard 100 kHz
            // for their checks: the driver relies on the bus's byte times.
            const unsigned modelledKhz = busKhz != 0 ? busKhz : kStandardModeKhz;
            buses_[display.bus] = std::make_unique<periphsim::VirtualI2cBus>(testbed_, display.bus, modelledKhz, busKhz != 0);
        }
        DisplaySlot slot{display.name, display.bus, display.backpack, display.geometry, nullptr, nullptr, nullptr,
                         nullptr, nullptr, {}, {}};
        makeModel(slot, display.address, violations_);
        displays_.push_back(std::move(slot));
    }
    // The starting frame is stored before the device is attached, so the first transfer is
    // compared with the untouched glass. The starting state itself is not reported to onFrame_.
    for (DisplaySlot &slot : displays_) {
        slot.last = currentFrame(slot);
        busOf(slot).attach(*slot.device);
        if (slot.companion) {
            busOf(slot).attach(*slot.companion);
        }
    }
    for (auto &[number, bus] : buses_) {
        // The handler holds a bare this and its own copy of the bus number, so the board must stay
        // at its address for as long as the buses can call it.
        bus->onTransfer([this, number = number] { checkFrames(number); });
    }
}

// Expects the lock of `bus` to be held, so displays on other buses are skipped: that lock does not
// cover their models.
void VirtualBoard::checkFrames(int bus) {
    for (DisplaySlot &slot : displays_) {
        if (slot.bus != bus) {
            continue;
        }
        const Frame now = currentFrame(slot);
        if (!(now == slot.last)) {
            // Stored before the call, so the callback finds the new frame in slot.last. onFrame_
            // must hold a callable, as an empty std::function throws when called.
            slot.last = now;
            onFrame_(slot);
        }
    }
}

// With duplicate names the first display wins. An unknown name gives null, which turns the
// controls below into no-ops.
DisplaySlot *VirtualBoard::find(const std::string &name) {
    for (DisplaySlot &slot : displays_) {
        if (slot.name == name) {
            return &slot;
        }
    }
    return nullptr;
}

const DisplaySlot *VirtualBoard::keyDisplay() const {
    for (const DisplaySlot &slot : displays_) {
        if (slot.keys != nullptr) {
            return &slot;
        }
    }
    return nullptr;
}

void VirtualBoard::setKey(int key, bool pressed) {
    if (const DisplaySlot *slot = keyDisplay()) {
        // Under the bus lock: a key change may raise the expander's interrupt.
        busOf(*slot).inspect([&] { slot->keys->setKey(key, pressed); });
    }
}

bool VirtualBoard::keyPressed(int key) const {
    const DisplaySlot *slot = keyDisplay();
    return slot != nullptr && slot->keys->keyPressed(key);
}

std::map<int, periphsim::Micros> VirtualBoard::calibrate(const std::function<void()> &client) {
    for (auto &[number, bus] : buses_) {
        bus->beginCalibration();
    }
    // The client has to finish its transfers before it returns, because calibration ends on every
    // bus right after. All buses are started first, so it may use them in any order.
    client();
    std::map<int, periphsim::Micros> roundTrips;
    for (auto &[number, bus] : buses_) {
        bus->endCalibration();
        roundTrips[number] = bus->roundTrip();
    }
    return roundTrips;
}

void VirtualBoard::setPlugged(const std::string &display, bool plugged) {
    if (DisplaySlot *slot = find(display)) {
        busOf(*slot).setPlugged(slot->device->address(), plugged);
        if (slot->companion) { // the module comes out whole
            busOf(*slot).setPlugged(slot->companion->address(), plugged);
        }
        // The change comes from outside the bus traffic, so the check runs here instead of waiting
        // for the next transfer's handler.
        busOf(*slot).inspect([&] { checkFrames(slot->bus); });
    }
}

void VirtualBoard::powerCycle(const std::string &display) {
    if (DisplaySlot *slot = find(display)) {
        busOf(*slot).powerCycle(slot->device->address());
        busOf(*slot).inspect([&] { checkFrames(slot->bus); });
    }
}

void VirtualBoard::faultAfterTransfers(const std::string &display, periphsim::VirtualI2cBus::Fault fault,
                                       int transfers) {
    if (DisplaySlot *slot = find(display)) {
        periphsim::VirtualI2cBus &bus = busOf(*slot);
        // The count is the whole bus's, not this display's: after 120 transfers, 3 names number
        // 123 and 0 names 120, the next one. A negative value would wrap round to a transfer
        // already served.
        bus.faultBeforeTransfer(bus.transfers() + static_cast<std::uint64_t>(transfers), fault,
                                slot->device->address());
    }
}

void VirtualBoard::failNextTransfers(const std::string &display, int count) {
    if (DisplaySlot *slot = find(display)) {
        // No address is passed, so the display only selects the bus and the count is not tied to
        // its own transfers.
        busOf(*slot).failNextTransfers(count);
    }
}

void VirtualBoard::addNoise(const std::string &display, int oneIn, std::chrono::milliseconds duration, bool flips) {
    if (DisplaySlot *slot = find(display)) {
        busOf(*slot).addNoise(slot->device->address(), oneIn, duration, flips);
    }
}

void VirtualBoard::corruptAfterTransfers(const std::string &display, periphsim::VirtualI2cBus::Corruption corruption,
                                         int transfers) {
    if (DisplaySlot *slot = find(display)) {
        periphsim::VirtualI2cBus &bus = busOf(*slot);
        bus.corruptTransfer(bus.transfers() + static_cast<std::uint64_t>(transfers), slot->device->address(),
                            corruption);
    }
}

std::vector<std::pair<std::string, Frame>> VirtualBoard::frames() {
    std::vector<std::pair<std::string, Frame>> all;
    for (DisplaySlot &slot : displays_) {
        // The lock is taken anew for each display, so the frames need not all come from the same
        // moment.
        busOf(slot).inspect([&] { all.emplace_back(slot.name, currentFrame(slot)); });
    }
    return all;
}

std::uint64_t VirtualBoard::busBytes(const std::string &display) {
    DisplaySlot *slot = find(display);
    // Counts the main device only; a companion chip's bytes are not added.
    return slot != nullptr ? slot->device->busBytes() : 0;
}

} // namespace boardsim

namespace boardsim {

std::vector<PanelPicture> VirtualBoard::pictures() {
    std::vector<PanelPicture> pictures;
    for (DisplaySlot &slot : displays_) {
        PanelPicture picture;
        char where[40];
        // Fits with room to spare: a four-digit address and an 11-character bus number make 34
        // characters and the NUL.
        std::snprintf(where, sizeof where, " at 0x%02X on /dev/i2c-%d", slot.device->address(), slot.bus);
        picture.title = slot.name + ": " + std::string(slot.backpack->what) + ", " + std::string(slot.geometry->name) +
                        (slot.geometry->halves ? " in two halves" : "") + where;
        picture.columns = slot.geometry->columns;
        picture.rgb = slot.backpack->backlight.kind == periphtables::Backlight::Kind::Rgb;
        // Text, LEDs and custom characters come from one frame under one lock; read separately,
        // old text could be drawn with newly defined glyphs.
        busOf(slot).inspect([&] {
            const Frame frame = currentFrame(slot);
            picture.lines = frame.lines;
            picture.leds = frame.leds;
            picture.displayOn = frame.displayOn;
            picture.cgram = frame.cgram;
        });
        // Every display with keys lists them here, though setKey reaches only the first such
        // display.
        if (slot.keys != nullptr) {
            for (int key = 0; key < slot.backpack->keys.count; ++key) {
                picture.keys.push_back({std::string(slot.backpack->keys.names[static_cast<std::size_t>(key)]),
                                        slot.keys->keyPressed(key)});
            }
        }
        pictures.push_back(picture);
    }
    return pictures;
}

} // namespace boardsim
