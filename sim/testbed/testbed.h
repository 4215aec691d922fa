// SPDX-License-Identifier: MIT
// A umockdev test bed: a private /sys and /dev seen by every process that
// runs with umockdev's preload library. Removed when the object goes away.
#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

namespace periphsim {

class Testbed {
public:
    Testbed();
    ~Testbed();
    Testbed(const Testbed &) = delete;
    Testbed &operator=(const Testbed &) = delete;

    // The directory that stands in for "/" (its sys/ and dev/).
    std::string rootDir() const;

    // Writes a file below the emulated /sys, creating its directories:
    // writeSysFile("firmware/devicetree/base/compatible", ...).
    void writeSysFile(std::string_view relativePath, std::string_view contents);
    void removeSysTree(std::string_view relativePath);

    // Presents the device tree's compatible list (NUL-separated entries).
    void setCompatible(std::string_view compatibleList);

    // Adds /sys/class/gpio/gpiochip<base> with its label, base and ngpio.
    // With a device, laid out as the kernel does: the class entry links to
    // the chip under /sys/devices/platform/<device>/gpio, whose "device"
    // link leads to the device and its of_node (a device-tree node with
    // `ofCompatible`, NUL-separated).
    void addGpioChip(std::string_view label, int base, int lines, std::string_view device = {},
                     std::string_view ofCompatible = {});

    // Adds a character device node /dev/<name> (e.g. "i2c-3", major 89),
    // served by `handler`'s ioctl/read/write signals.
    // `attributes`: sysfs attributes of the device, "name=value" a line.
    void addCharDevice(std::string_view name, std::string_view subsystem, int major, int minor,
                       UMockdevIoctlBase *handler, std::string_view attributes = {});

    UMockdevTestbed *raw() const { return testbed_; }

private:
    UMockdevTestbed *testbed_;
    std::vector<std::string> attached_; // the nodes with a handler
};

} // namespace periphsim
