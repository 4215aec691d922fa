// SPDX-License-Identifier: MIT
// Which /dev/i2c-<n> an interface number leads to: the bus of that number
// when its node exists, else the board's header bus, so that a program's
// default number finds a display on the header.
#pragma once

namespace periph {

struct I2cRoute {
    int requested = -1;
    int bus = -1;            // the bus to open; -1: none
    bool viaHeader = false;  // /dev/i2c-<requested> is missing and the header's bus stands in
};

// `headerBus`: the board's header bus, -1 when there is none (or no board).
I2cRoute routeInterface(int number, int headerBus);

bool busNodeExists(int number);

} // namespace periph
