// SPDX-License-Identifier: MIT
#include "display/open_failure.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/error_text.h"
#include "bus/i2c_bus.h"

namespace periph {
namespace {

// "0x27 or 0x3F".
std::string addressList(std::span<const std::uint16_t> addresses) {
    // Two addresses are joined by "or" alone, three read "0x20, 0x27 or 0x3F", and an empty span
    // gives an empty string.
    std::string text;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // The widest 16-bit value prints as "0xFFFF", six characters and the terminator, so eight
        // bytes are enough.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", addresses[i]);
        text += i == 0 ? "" : (i + 1 == addresses.size() ? " or " : ", ");
        text += hex;
    }
    return text;
}

} // namespace

void describeWanted(std::span<char> out, int bus, std::uint16_t address, std::string_view backpack,
                    std::string_view geometry) {
    // The views need not end in a null, so their lengths go along as precisions, which printf
    // takes as int.
    std::snprintf(out.data(), out.size(), "%d:0x%02X:%.*s:%.*s", bus, address, static_cast<int>(backpack.size()),
                  backpack.data(), static_cast<int>(geometry.size()), geometry.data());
}

DisplaySearch searchDisplay(const I2cRoute &route, std::span<const std::uint16_t> addresses) {
    I2cBus bus;
    if (const int error = bus.open(route.bus)) {
        return {Step::OpenBus, error, 0};
    }
    // This result stands when there are no addresses to try. Otherwise each failed read replaces
    // the errno, so the one reported belongs to the last address tried, while the step stays
    // NoAnswer whatever the errno was.
    DisplaySearch search{Step::NoAnswer, ENXIO, 0};
    for (const std::uint16_t address : addresses) {
        std::uint8_t value = 0;
        search.error = bus.read(address, {&value, 1});
        if (search.error == 0) {
            return {Step::None, 0, address};
        }
    }
    return search;
}

void describeOpenFailure(std::span<char> out, const char *who, const I2cRoute &route,
                         std::span<const std::uint16_t> addresses, const BoardType *board, Step step, int error,
                         const char *wanted) {
    const std::string boardName = board != nullptr ? std::string(board->name) : "";
    // The boardsim hint needs both a simulated board and a known description; without the
    // description even a simulated board gives its own enableI2c text.
    const std::string enable =
        board == nullptr ? ""
        : board->simulated && wanted != nullptr
            ? "give boardsim --display " + std::string(wanted) + " to put a display there (its own two are on buses 0 and 3)"
            : std::string(board->enableI2c);
    // Comes first because the messages below build a device path from route.bus. Step and error
    // are not looked at here, and the number shown is the one the caller asked for.
    if (route.bus < 0) {
        std::snprintf(out.data(), out.size(),
                      "%s: %d is not an I2C bus number (the display is on /dev/i2c-<n>, n >= 0)",
                      who, route.requested);
        return;
    }
    if (step == Step::OpenBus && (error == EACCES || error == EPERM)) {
        std::snprintf(out.data(), out.size(), "%s: no permission to open /dev/i2c-%d: %s", who, route.bus,
                      kI2cPermissionHint);
        return;
    }
    if (step == Step::OpenBus && error == ENOENT) {
        // Here the header's bus was tried in place of the requested one, so two device nodes are
        // missing and the message names both.
        if (route.viaHeader) {
            std::snprintf(out.data(), out.size(),
                          "%s: /dev/i2c-%d is missing, and so is /dev/i2c-%d, the header's I2C bus of this %s: %s",
                          who, route.requested, route.bus, boardName.c_str(), enable.c_str());
        } else if (board != nullptr && route.bus == board->headerI2cBus) {
            std::snprintf(out.data(), out.size(), "%s: /dev/i2c-%d, the header's I2C bus of this %s, is missing: %s",
                          who, route.bus, boardName.c_str(), enable.c_str());
        } else {
            std::snprintf(out.data(), out.size(),
                          "%s: /dev/i2c-%d is missing: give the number of the bus the display is on "
                          "(the header's bus is /dev/i2c-1 on a Raspberry Pi, once I2C is enabled)",
                          who, route.bus);
        }
        return;
    }
    // Names the bus really used, and the requested one too when the two differ, for both messages
    // below.
    char where[64];
    if (route.viaHeader) {
        std::snprintf(where, sizeof where, "/dev/i2c-%d (the header's bus; /dev/i2c-%d is missing)", route.bus,
                      route.requested);
    } else {
        std::snprintf(where, sizeof where, "/dev/i2c-%d", route.bus);
    }
    // Only these two errnos are taken to mean that nothing acknowledged the address. Another errno
    // at the same step, such as ETIMEDOUT, falls through to the general message with its number.
    if (step == Step::NoAnswer && (error == ENXIO || error == EREMOTEIO)) {
        std::snprintf(out.data(), out.size(),
                      "%s on %s: no display answers at %s: check its wiring and address "
                      "(periph-probe shows what answers)",
                      who, where, addressList(addresses).c_str());
        return;
    }
    // The temporary ErrorText lives until the end of this statement, so its c_str() stays valid
    // during the call.
    std::snprintf(out.data(), out.size(), "%s on %s: %s: %s(%d)", who, where, stepText(step), ErrorText(error).c_str(), error);
}

} // namespace periph
