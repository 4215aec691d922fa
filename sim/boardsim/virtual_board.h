// SPDX-License-Identifier: MIT
// The board boardsim presents: the device tree and gpiochip of the virtual
// board, and its displays on their I2C buses (by default the display with
// keys and the plain display), each a chip model wired from its backpack's
// row.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board_display.h"
#include "display_model.h"
#include "snapshot.h"
#include "sensor_driver_model.h"
#include "testbed.h"
#include "virtual_i2c_bus.h"

namespace boardsim {

struct Frame {
    std::vector<std::string> lines; // what each line of the glass shows
    // The LEDs lit: red, green, blue; a single LED lights all three.
    std::array<bool, 3> leds{};
    bool backlight = false; // any LED lit
    bool displayOn = false;
    // The custom characters (CGRAM 0..7), five dots a row: redefining one
    // changes the glass without a change of text.
    std::array<std::array<std::uint8_t, 8>, 8> cgram{};
    // Where the cursor shows, and as what; none while it is hidden (so a
    // hidden cursor's moves, with every character written, make no frame).
    std::optional<periphsim::CursorCell> cursor;
    bool cursorLine = false;  // the underline
    bool cursorBlink = false; // the blinking block
    // The controller's contrast, where it sets one (an ST7032i, an OLED).
    std::optional<int> contrast;
    bool operator==(const Frame &) const = default;
    // Whether a line shows a custom character (codes 0x00..0x0F).
    bool usesCustomCharacters() const;
};

struct DisplaySlot {
    std::string name; // "keys" and "plain" by default
    int bus;
    const periphtables::BackpackRow *backpack;
    const periphtables::DisplayGeometry *geometry;
    std::unique_ptr<periphsim::I2cDevice> device;
    // A native module's backlight chip, and its controller's model.
    std::unique_ptr<periphsim::I2cDevice> companion;
    const periphsim::NativeLcdModel *native = nullptr;
    periphsim::Hd44780Model *lcd = nullptr;
    periphsim::KeyPad *keys = nullptr; // on a backpack with keys
    std::function<std::array<bool, 3>()> leds;
    Frame last;
};

class VirtualBoard {
public:
    // `onFrame` runs (with the bus locked) whenever what a display shows changes.
    VirtualBoard(const std::vector<BoardDisplay> &displays, unsigned busKhz,
                 std::function<void(const DisplaySlot &)> onFrame);

    std::string testbedDir() const { return testbed_.rootDir(); }
    periphsim::ViolationLog &violations() { return violations_; }
    std::vector<DisplaySlot> &displays() { return displays_; }
    const std::map<int, std::unique_ptr<periphsim::VirtualI2cBus>> &buses() const { return buses_; }

    // The keys are the first display's with keys (none: nothing happens).
    void setKey(int key, bool pressed);
    bool keyPressed(int key) const;
    const DisplaySlot *keyDisplay() const;
    void setPlugged(const std::string &display, bool plugged);
    void powerCycle(const std::string &display);
    // The display unplugged or power-cycled just before its bus serves its
    // `transfers`-th transfer from now (0: the next).
    void faultAfterTransfers(const std::string &display, periphsim::VirtualI2cBus::Fault fault, int transfers);
    void failNextTransfers(const std::string &display, int count);
    void addNoise(const std::string &display, int oneIn, std::chrono::milliseconds duration, bool flips);
    void corruptAfterTransfers(const std::string &display, periphsim::VirtualI2cBus::Corruption corruption,
                               int transfers);
    periphsim::SensorDriverModel &sensors() { return sensors_; }
    // Measures each bus's round trip with `client`'s transfers (see
    // VirtualI2cBus::beginCalibration); the measured round trips.
    std::map<int, periphsim::Micros> calibrate(const std::function<void()> &client);

    // The current frame of every display, read with its bus locked.
    std::vector<std::pair<std::string, Frame>> frames();
    std::uint64_t busBytes(const std::string &display);
    // What a snapshot shows: each display with its custom characters.
    std::vector<PanelPicture> pictures();

private:
    DisplaySlot *find(const std::string &name);
    periphsim::VirtualI2cBus &busOf(const DisplaySlot &slot) { return *buses_.at(slot.bus); }
    void checkFrames(int bus);

    periphsim::Testbed testbed_;
    periphsim::ViolationLog violations_;
    std::vector<DisplaySlot> displays_; // owns the models
    periphsim::SensorDriverModel sensors_{testbed_};
    std::function<void(const DisplaySlot &)> onFrame_;
    // Last, so the buses (and their handlers) go first.
    std::map<int, std::unique_ptr<periphsim::VirtualI2cBus>> buses_;
};

Frame currentFrame(const DisplaySlot &slot);

} // namespace boardsim
