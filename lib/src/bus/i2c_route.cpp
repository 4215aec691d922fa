// SPDX-License-Identifier: MIT
#include "bus/i2c_route.h"

#include <unistd.h>

#include <cstdio>

namespace periph {

bool busNodeExists(int number) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/i2c-%d", number);
    return ::access(path, F_OK) == 0;
}

I2cRoute routeInterface(int number, int headerBus) {
    I2cRoute route;
    route.requested = number;
    if (number < 0) {
        return route;
    }
    // The number stands even when its node is missing if there is no other header bus: with no
    // i2c-5, (5, 1) gives bus 1 via the header, (5, -1) gives 5.
    if (busNodeExists(number) || headerBus < 0 || headerBus == number) {
        route.bus = number;
        return route;
    }
    route.bus = headerBus;
    route.viaHeader = true;
    return route;
}

} // namespace periph
