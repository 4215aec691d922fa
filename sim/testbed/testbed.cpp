// SPDX-License-Identifier: MIT
#include "testbed.h"

#include <umockdev.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace periphsim {
namespace {

// Takes ownership of a string GLib allocated: the text is copied, then the original freed. A null
// pointer gives an empty string, and g_free accepts null too.
std::string takeString(gchar *text) {
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

// Does nothing when `error` is null. Otherwise the message is copied out before the GError that
// owns it is freed, and then thrown.
void throwOnError(GError *error, const char *what) {
    if (error != nullptr) {
        std::string message = std::string(what) + ": " + error->message;
        g_error_free(error);
        throw std::runtime_error(message);
    }
}

// umockdev makes each device node a pseudo-terminal, and where it cannot
// (no devpts mounted, a container without /dev/ptmx) it ends the process
// with a trap: this says why first.
void requirePseudoTerminals() {
    // O_NOCTTY keeps this trial terminal from becoming the process's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        throw std::runtime_error(std::string("no pseudo-terminal can be opened (") + std::strerror(errno) +
                                 "): umockdev makes each device node one; mount devpts on /dev/pts (with /dev/ptmx)");
    }
    // The chain stops at the first call that fails, so errno still belongs to that call.
    const bool usable = ::grantpt(master) == 0 && ::unlockpt(master) == 0 && ::ptsname(master) != nullptr;
    // Saved before close(), which may change errno.
    const int error = errno;
    ::close(master);
    if (!usable) {
        throw std::runtime_error(std::string("pseudo-terminals cannot be used (") + std::strerror(error) +
                                 "): umockdev makes each device node one; mount devpts on /dev/pts");
    }
}

} // namespace

Testbed::Testbed() : testbed_(umockdev_testbed_new()) {
    if (testbed_ == nullptr) {
        throw std::runtime_error("umockdev test bed could not be created");
    }
}

// umockdev leaves the terminal it made for each node open, and holds the
// nodes' handlers until they are cleared: a process that makes thousands of
// test beds (the recovery sweep) would run out of the system's terminals.
Testbed::~Testbed() {
    // The descriptors are looked up through the test bed, so this comes before it is cleared and
    // released.
    for (const std::string &node : attached_) {
        if (const int fd = umockdev_testbed_get_dev_fd(testbed_, node.c_str()); fd >= 0) {
            ::close(fd);
        }
    }
    umockdev_testbed_clear(testbed_);
    g_object_unref(testbed_);
}

std::string Testbed::rootDir() const { return takeString(umockdev_testbed_get_root_dir(testbed_)); }

// `relativePath` must not begin with "/": joining an absolute path would drop the emulated
// directory and name the real one.
void Testbed::writeSysFile(std::string_view relativePath, std::string_view contents) {
    const std::filesystem::path path =
        std::filesystem::path(takeString(umockdev_testbed_get_sys_dir(testbed_))) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    // Existing contents are replaced, not appended to; binary mode and the explicit size below let
    // NUL bytes through unchanged.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// A path that does not exist is not an error.
void Testbed::removeSysTree(std::string_view relativePath) {
    std::filesystem::remove_all(std::filesystem::path(takeString(umockdev_testbed_get_sys_dir(testbed_))) /
                                relativePath);
}

// The list is written as given, so the caller supplies the NUL after each entry.
void Testbed::setCompatible(std::string_view compatibleList) {
    writeSysFile("firmware/devicetree/base/compatible", compatibleList);
}

void Testbed::addGpioChip(std::string_view label, int base, int lines, std::string_view device,
                          std::string_view ofCompatible) {
    const std::string name = "gpiochip" + std::to_string(base);
    const std::string devicePath = "devices/platform/" + std::string(device);
    // Relative to the emulated /sys. Base 32 without a device gives class/gpio/gpiochip32; with
    // device "abc" it gives devices/platform/abc/gpio/gpiochip32.
    const std::string chip = device.empty() ? "class/gpio/" + name : devicePath + "/gpio/" + name;
    writeSysFile(chip + "/label", std::string(label) + "\n");
    writeSysFile(chip + "/base", std::to_string(base) + "\n");
    writeSysFile(chip + "/ngpio", std::to_string(lines) + "\n");
    // Without a device the class entry is a plain directory: there is nothing to link, and
    // `ofCompatible` is not used.
    if (device.empty()) {
        return;
    }
    const std::filesystem::path sys = takeString(umockdev_testbed_get_sys_dir(testbed_));
    const std::string node = "firmware/devicetree/base/soc/" + std::string(device);
    writeSysFile(node + "/compatible", ofCompatible);
    std::filesystem::create_directories(sys / "class/gpio");
    // Link targets are relative to the directory holding the link: three levels up from
    // devices/platform/<device> is the emulated /sys. This holds only for a device name without
    // slashes. An existing link makes the call throw, so a device takes one chip.
    std::filesystem::create_directory_symlink("../../../firmware/devicetree/base/soc/" + std::string(device),
                                              sys / devicePath / "of_node");
    // Here three levels up from the chip's directory is devices/platform.
    std::filesystem::create_directory_symlink("../../../" + std::string(device), sys / chip / "device");
    std::filesystem::create_directory_symlink("../../" + chip, sys / "class/gpio" / name);
}

void Testbed::addCharDevice(std::string_view name, std::string_view subsystem, int major, int minor,
                            UMockdevIoctlBase *handler, std::string_view attributes) {
    std::string record = "P: /devices/virtual/" + std::string(subsystem) + "/" + std::string(name) +
                               "\nN: " + std::string(name) + "\nE: DEVNAME=/dev/" + std::string(name) +
                               "\nE: SUBSYSTEM=" + std::string(subsystem) + "\nA: dev=" + std::to_string(major) +
                               ":" + std::to_string(minor) + "\n";
    // One "A:" line per attribute: "x=1\ny=2" adds two, and a newline at the end adds no empty
    // one.
    for (std::string_view rest = attributes; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        record += "A: " + std::string(rest.substr(0, end)) + "\n";
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    // Must precede the add, since a trap inside umockdev could not be caught as an exception.
    requirePseudoTerminals();
    GError *error = nullptr;
    umockdev_testbed_add_from_string(testbed_, record.c_str(), &error);
    throwOnError(error, "adding a device");
    const std::string node = "/dev/" + std::string(name);
    // `error` is null again here, as GLib requires, because throwOnError would have thrown
    // otherwise.
    umockdev_testbed_attach_ioctl(testbed_, node.c_str(), handler, &error);
    throwOnError(error, "attaching a device handler");
    attached_.push_back(node);
}

} // namespace periphsim
