// SPDX-License-Identifier: MIT
// As boardsim does before a run: umockdev's round trip measured with
// back-to-back transfers on the bus's node, so that only the waits the
// library makes count as its time.
#pragma once

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "virtual_i2c_bus.h"

inline void calibrate(periphsim::VirtualI2cBus &bus) {
    bus.beginCalibration();
    const std::string node = "/dev/i2c-" + std::to_string(bus.number());
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    ::ioctl(fd, I2C_SLAVE, 0x50);
    const unsigned char byte = 0;
    for (int transfer = 0; transfer < 50; ++transfer) {
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
    ::close(fd);
    bus.endCalibration();
}
