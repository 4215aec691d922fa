// SPDX-License-Identifier: MIT
#include "virtual_board.h"

namespace boardsim {
namespace {

using namespace std::string_literals;

constexpr int kGpioLines = 54;
constexpr unsigned kStandardModeKhz = 100;

} // namespace

Frame currentFrame(const DisplaySlot &slot) {
    Frame frame{slot.lcd->visibleLine(0), slot.lcd->visibleLine(1), slot.backlight(), slot.lcd->displayOn(), {}};
    for (std::size_t code = 0; code < frame.cgram.size(); ++code) {
        for (std::size_t row = 0; row < 8; ++row) {
            frame.cgram[code][row] = slot.lcd->cgram(static_cast<std::uint8_t>(code * 8 + row)) & 0x1F;
        }
    }
    return frame;
}

bool Frame::usesCustomCharacters() const {
    for (const std::string *line : {&line0, &line1}) {
        for (char c : *line) {
            if (static_cast<unsigned char>(c) < 0x10) {
                return true;
            }
        }
    }
    return false;
}

VirtualBoard::VirtualBoard(int keysBus, int plainBus, unsigned busKhz,
                           std::function<void(const DisplaySlot &)> onFrame)
    : keys_(violations_, "keys"), plain_(violations_, "plain", 0x27), onFrame_(std::move(onFrame)) {
    testbed_.setCompatible("periph,virtual-board\0"s);
    // The model's name, as a Pi's firmware gives it: NUL-terminated.
    testbed_.writeSysFile("firmware/devicetree/base/model", "periph virtual board\0"s);
    testbed_.addGpioChip("periph-virtual-gpio", 0, kGpioLines, "periph-gpio", "periph,virtual-gpio\0"s);
    for (int bus : {keysBus, plainBus}) {
        if (!buses_.count(bus)) {
            // Paced in real time, so the program runs at the board's speed. Without
            // pacing the models still time the bytes at the standard 100 kHz
            // for their checks: the driver relies on the bus's byte times.
            const unsigned modelledKhz = busKhz != 0 ? busKhz : kStandardModeKhz;
            buses_[bus] = std::make_unique<periphsim::VirtualI2cBus>(testbed_, bus, modelledKhz, busKhz != 0);
        }
    }
    displays_.push_back({"keys", keysBus, &keys_, &keys_.lcd(), [this] { return keys_.backlight(); }, {}});
    displays_.push_back({"plain", plainBus, &plain_, &plain_.lcd(), [this] { return plain_.backlight(); }, {}});
    for (DisplaySlot &slot : displays_) {
        slot.last = currentFrame(slot);
        busOf(slot).attach(*slot.device);
    }
    for (auto &[number, bus] : buses_) {
        bus->onTransfer([this, number = number] { checkFrames(number); });
    }
}

void VirtualBoard::checkFrames(int bus) {
    for (DisplaySlot &slot : displays_) {
        if (slot.bus != bus) {
            continue;
        }
        const Frame now = currentFrame(slot);
        if (!(now == slot.last)) {
            slot.last = now;
            onFrame_(slot);
        }
    }
}

DisplaySlot *VirtualBoard::find(const std::string &name) {
    for (DisplaySlot &slot : displays_) {
        if (slot.name == name) {
            return &slot;
        }
    }
    return nullptr;
}

void VirtualBoard::setKey(int key, bool pressed) {
    // Under the bus lock: a key change may raise the expander's interrupt.
    busOf(*find("keys")).inspect([&] { keys_.setKey(key, pressed); });
}

std::map<int, periphsim::Micros> VirtualBoard::calibrate(const std::function<void()> &client) {
    for (auto &[number, bus] : buses_) {
        bus->beginCalibration();
    }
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
        busOf(*slot).inspect([&] { checkFrames(slot->bus); });
    }
}

void VirtualBoard::powerCycle(const std::string &display) {
    if (DisplaySlot *slot = find(display)) {
        busOf(*slot).powerCycle(slot->device->address());
        busOf(*slot).inspect([&] { checkFrames(slot->bus); });
    }
}

void VirtualBoard::failNextTransfers(const std::string &display, int count) {
    if (DisplaySlot *slot = find(display)) {
        busOf(*slot).failNextTransfers(count);
    }
}

void VirtualBoard::addNoise(const std::string &display, int oneIn, std::chrono::milliseconds duration) {
    if (DisplaySlot *slot = find(display)) {
        busOf(*slot).addNoise(slot->device->address(), oneIn, duration);
    }
}

std::vector<std::pair<std::string, Frame>> VirtualBoard::frames() {
    std::vector<std::pair<std::string, Frame>> all;
    for (DisplaySlot &slot : displays_) {
        busOf(slot).inspect([&] { all.emplace_back(slot.name, currentFrame(slot)); });
    }
    return all;
}

std::uint64_t VirtualBoard::busBytes(const std::string &display) {
    DisplaySlot *slot = find(display);
    return slot != nullptr ? slot->device->busBytes() : 0;
}

} // namespace boardsim

namespace boardsim {

std::vector<PanelPicture> VirtualBoard::pictures() {
    std::vector<PanelPicture> pictures;
    for (DisplaySlot &slot : displays_) {
        PanelPicture picture;
        picture.title = slot.name == "keys" ? "Display with keys (MCP23017 0x20, /dev/i2c-" + std::to_string(slot.bus) + ")"
                                            : "Plain display (PCF8574 0x27, /dev/i2c-" + std::to_string(slot.bus) + ")";
        busOf(slot).inspect([&] {
            const Frame frame = currentFrame(slot);
            picture.line0 = frame.line0;
            picture.line1 = frame.line1;
            picture.backlight = frame.backlight;
            picture.displayOn = frame.displayOn;
            picture.cgram = frame.cgram;
        });
        picture.withKeys = slot.name == "keys";
        for (int key = 0; key < 5; ++key) {
            picture.pressed[static_cast<std::size_t>(key)] = picture.withKeys && keys_.keyPressed(key);
        }
        pictures.push_back(picture);
    }
    return pictures;
}

} // namespace boardsim
