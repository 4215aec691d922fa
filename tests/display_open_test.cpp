// SPDX-License-Identifier: MIT
// Which bus an interface number opens, and what the record says when a
// display cannot be opened.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "device_nodes.h"
#include "mcp23017_model.h"
#include "pcf8574_model.h"
#include "periph.h"
#include "virtual_i2c_bus.h"

using namespace std::string_literals;

namespace {

constexpr int kHeaderBus = 1; // every Raspberry Pi's

// A Pi 4 on a kernel that numbers its header chip from 512.
void presentPi4(periphsim::Testbed &testbed) {
    // The s suffix matters: a plain C string would end at the first embedded NUL and lose
    // "brcm,bcm2711" and the closing NUL.
    testbed.setCompatible("raspberrypi,4-model-b\0brcm,bcm2711\0"s);
    testbed.addGpioChip("pinctrl-bcm2711", 512, 58, "fe200000.gpio", "brcm,bcm2711-gpio\0"s);
}

std::string visibleLine(periphsim::VirtualI2cBus &bus, periphsim::Hd44780Model &lcd, int line) {
    std::string text;
    // The model is read only inside the callback, and the text is copied out by reference, so
    // `bus` must be the one `lcd` is attached to.
    bus.inspect([&] { text = lcd.visibleLine(line); });
    return text;
}

// Only bus 1 exists, yet the opens ask for 0 and 3. Both must land on bus 1, which the text read
// back from the two models proves.
TEST(DisplayOpen, MissingBusFallsBackToTheHeadersBus) {
    periphsim::Testbed testbed;
    presentPi4(testbed);
    // Has to follow presentPi4() and precede the opens: the fallback needs an identified board,
    // and without one a missing bus is just reported (see no_board_bus_missing below).
    ASSERT_EQ(boardInit(), 0) << getLastError();
    periphsim::ViolationLog violations;
    periphsim::Mcp23017Model keys(violations, "keys");
    // Nothing sits at 0x27, so the plain open succeeds only if it also tries 0x3F.
    periphsim::Pcf8574Model plain(violations, "plain", 0x3F);
    periphsim::VirtualI2cBus header(testbed, kHeaderBus); // gone before the models
    header.attach(keys);
    header.attach(plain);

    // The programs' defaults: neither /dev/i2c-0 nor /dev/i2c-3 exists.
    const int keyed = LCD1602KeyInit(0);
    // A handle may be 0; only negative results mean failure.
    ASSERT_GE(keyed, 0) << getLastError();
    const int banner = LCD1602Init(3);
    ASSERT_GE(banner, 0) << getLastError();
    EXPECT_EQ(LCD1602KeyDispStr(keyed, 0, 0, "#Default"), 0);
    EXPECT_EQ(LCD1602DispLines(banner, "on the", "header's bus"), 0);
    // Lines are 16 columns wide: "#Default" fills 8 and the other 8 must be blanks.
    EXPECT_EQ(visibleLine(header, keys.lcd(), 0), "#Default        ");
    EXPECT_EQ(visibleLine(header, plain.lcd(), 1), "header's bus    ");
    EXPECT_EQ(LCD1602DeInit(keyed), 0);
    EXPECT_EQ(LCD1602DeInit(banner), 0);
    // Checked after both DeInit calls, so what closing sends counts too.
    EXPECT_TRUE(violations.all().empty());
}

TEST(DisplayOpen, ExistingBusIsUsedEvenWithoutADisplay) {
    periphsim::Testbed testbed;
    presentPi4(testbed);
    ASSERT_EQ(boardInit(), 0);
    periphsim::ViolationLog violations;
    periphsim::Pcf8574Model plain(violations, "plain", 0x27);
    periphsim::VirtualI2cBus header(testbed, kHeaderBus); // gone before the model
    header.attach(plain);
    // Bus 3 exists but is empty, while a display waits at 0x27 on bus 1. A fallback triggered by
    // silence rather than by a missing bus would find that one and return a handle.
    periphsim::VirtualI2cBus other(testbed, 3);
    EXPECT_EQ(LCD1602Init(3), -1);
    EXPECT_STREQ(getLastError(), "LCD1602 on /dev/i2c-3: no display answers at 0x27 or 0x3F: check its wiring "
                                 "and address (periph-probe shows what answers)");
}

struct FailureCase {
    const char *name;
    bool board;               // a Pi 4 was identified
    // nullopt creates no bus at all, so every bus number is missing.
    std::optional<int> emptyBus; // a bus with nothing on it
    // Deferred, because the call must run after the test has set up its board and bus.
    std::function<int()> open;
    std::string message;

    // googletest finds this by argument-dependent lookup and prints the case's name instead of the
    // object's raw bytes.
    friend void PrintTo(const FailureCase &c, std::ostream *out) { *out << c.name; }
};

const std::string kEnable =
    "enable I2C: raspi-config, Interface Options, I2C (or dtparam=i2c_arm=on in config.txt), then reboot";

class OpenFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(OpenFailure, SaysWhatIsMissingAndWhatToDo) {
    const FailureCase &c = GetParam();
    periphsim::Testbed testbed;
    if (c.board) {
        presentPi4(testbed);
        ASSERT_EQ(boardInit(), 0);
    } else {
        // The open is still attempted after this failure, which shows it reports its own error
        // without an identified board.
        ASSERT_LT(boardInit(), 0);
    }
    // Declared outside the if so that the bus lives through the open, and after testbed so that it
    // is destroyed first.
    std::optional<periphsim::VirtualI2cBus> bus;
    if (c.emptyBus) {
        bus.emplace(testbed, *c.emptyBus);
    }
    // Taken once the board and bus are set up, so descriptors they hold are in the baseline and
    // only the open can change the count.
    const int before = openDeviceNodes();
    EXPECT_EQ(c.open(), -1);
    EXPECT_EQ(getLastError(), c.message);
    EXPECT_EQ(openDeviceNodes(), before) << "a failed start leaves no descriptor open";
}

// The cases differ in which bus the message names. Asking for 3 with bus 1 present names both,
// asking for 1 names one, and -1 is refused even though bus 1 exists. Case names become test
// names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Messages, OpenFailure,
    testing::Values(
        FailureCase{"default_bus_and_header_bus_missing", true, std::nullopt, [] { return LCD1602KeyInit(0); },
                    "LCD1602: /dev/i2c-0 is missing, and so is /dev/i2c-1, the header's I2C bus of this Raspberry "
                    "Pi 4 Model B: " + kEnable},
        FailureCase{"header_bus_missing", true, std::nullopt, [] { return LCD1602Init(1); },
                    "LCD1602: /dev/i2c-1, the header's I2C bus of this Raspberry Pi 4 Model B, is missing: " +
                        kEnable},
        FailureCase{"no_board_bus_missing", false, std::nullopt, [] { return LCD1602Init(9); },
                    "LCD1602: /dev/i2c-9 is missing: give the number of the bus the display is on (the header's "
                    "bus is /dev/i2c-1 on a Raspberry Pi, once I2C is enabled)"},
        FailureCase{"nothing_at_the_plain_addresses_of_the_header_bus", true, kHeaderBus,
                    [] { return LCD1602Init(3); },
                    "LCD1602 on /dev/i2c-1 (the header's bus; /dev/i2c-3 is missing): no display answers at 0x27 or "
                    "0x3F: check its wiring and address (periph-probe shows what answers)"},
        FailureCase{"nothing_at_the_keys_address", false, 2, [] { return LCD1602KeyInit(2); },
                    "LCD1602 on /dev/i2c-2: no display answers at 0x20: check its wiring and address (periph-probe "
                    "shows what answers)"},
        FailureCase{"negative_number", true, kHeaderBus, [] { return LCD1602KeyInit(-1); },
                    "LCD1602: -1 is not an I2C bus number (the display is on /dev/i2c-<n>, n >= 0)"}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

} // namespace
