// SPDX-License-Identifier: MIT
#include "display/display_open.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "board/board.h"
#include "display/display.h"
#include "display/display_keeper.h"
#include "backpack/backpack_drivers.h"
#include "backpack/native_module.h"
#include "display/display_handles.h"
#include "expanders/chip_probe.h"
#include "bus/i2c_route.h"
#include "support/last_error.h"
#include "display/open_failure.h"

namespace periph {
namespace {

const DisplayGeometry &defaultGeometry(const BackpackRow &backpack) {
    const DisplayGeometry *geometry = periphtables::findGeometry(backpack.geometry);
    return geometry != nullptr ? *geometry : k16x2;
}

void recordOpenFailure(const OpenRequest &request, const I2cRoute &route, std::span<const std::uint16_t> addresses,
                       Step step, int error) {
    // The display asked for, as a boardsim --display would put it there.
    const BackpackRow &backpack = request.backpack != nullptr ? *request.backpack : periphtables::kBackpacks[0];
    const DisplayGeometry &geometry = request.geometry != nullptr ? *request.geometry : defaultGeometry(backpack);
    char wanted[64];
    describeWanted(wanted, route.requested, addresses.empty() ? backpack.addresses.front() : addresses.front(),
                   backpack.name, geometry.name);
    char message[kLastErrorCapacity];
    describeOpenFailure(message, request.who, route, addresses, activeBoard(), step, error, wanted);
    periph::recordError("%s", message);
    keepErrno(error);
}

// Where a located display is: its backpack and address, or why none was.
struct Located {
    const BackpackRow *backpack = nullptr;
    std::uint16_t address = 0;
    std::shared_ptr<Display> open; // one of this process's, found again
    // Something answered that cannot be the backpack asked for.
    std::uint16_t otherAddress = 0;
    ChipSeen otherChip = nullptr;
    // Every address of the request stays a candidate (a native module's).
    bool all = false;
    int error = ENXIO;
    Step step = Step::NoAnswer;
};

// The backpack a chip seen so is, when none is named: its chip's default
// row (an MCP23017 has none: its two rows look alike on the bus).
const BackpackRow *defaultRowFor(ChipSeen seen) {
    return seen != nullptr ? periphtables::defaultRowOf(seen->chip) : nullptr;
}

// The names of the backpacks on the chip seen, for a message: "pcf8574",
// "plate, keys"; every name when it shows no expander.
std::string rowsOf(ChipSeen seen) {
    return seen == nullptr ? backpackNames() : periphtables::backpackNamesOn(seen->chip);
}

// Whether what a read shows at a named backpack's address rules it out:
// another chip's registers, no expander at all, or no registers and every
// pin high (a PCF8574 at power-on) where the named backpack's chip, set up,
// never reads so. Writes nothing. A chip that cannot be read is left to the
// open to report.
bool ruledOut(const OpenRequest &request, I2cBus &bus, std::uint16_t address, int busNumber) {
    if (request.backpack->isNative()) {
        return false; // nothing may read its controller
    }
    ChipSeen seen = nullptr;
    std::uint8_t first = 0;
    const BackpackRow &named = *request.backpack;
    if (identifyChip(bus, address, seen, &first, named.chip) != 0) {
        return false;
    }
    const bool allHigh = seen != nullptr && registerless(*seen) && first == 0xFF &&
                         !registerless(periphtables::chipRow(named.chip)) && !setUpMayReadAllHigh(named);
    if (mayBe(seen, named.chip) && !allHigh) {
        return false;
    }
    const std::string answersAs =
        allHigh ? "a chip with no registers and every pin high (a PCF8574 as it powers up)" : chipName(seen);
    periph::recordError("%s on /dev/i2c-%d: 0x%02X answers as %s, which is not a %.*s backpack; name the backpack that is "
                 "there (%s)",
                 request.who, busNumber, address, answersAs.c_str(), static_cast<int>(named.name.size()),
                 named.name.data(), rowsOf(allHigh ? &periphtables::chipRow(periphtables::ExpanderChip::Pcf8574) : seen).c_str());
    return true;
}

// Tries each address in turn, reading only: first for a chip that surely
// is the backpack, then for one that may be. Where a module whose
// controller speaks I2C itself may be, its backlight chip is looked for
// first, and its controller is never read.
Located locate(const OpenRequest &request, I2cBus &bus) {
    Located found;
    if (request.backpack != nullptr && request.backpack->isNative()) {
        // Its module finds it among the addresses as it opens.
        found.backpack = request.backpack;
        found.address = request.addresses.front();
        found.open = bus.node() == BusNode{} ? nullptr : displayHandles().find(bus.node(), request.addresses);
        found.all = true;
        return found;
    }
    const BusNode &node = bus.node();
    struct Seen {
        std::uint16_t address;
        ChipSeen chip;
    };
    std::array<Seen, Display::kMaxAddresses> answered{};
    std::size_t answers = 0;
    for (const std::uint16_t address : request.addresses) {
        const std::uint16_t one[] = {address};
        if (std::shared_ptr<Display> open = node == BusNode{} ? nullptr : displayHandles().find(node, one)) {
            if (request.backpack == nullptr || &open->backpack() == request.backpack) {
                found.backpack = &open->backpack();
                found.address = address;
                found.open = std::move(open);
                return found;
            }
            continue; // another display of ours
        }
        if (request.backpack == nullptr) {
            if (const BackpackRow *native = nativeModuleAt(bus, address)) {
                found.backpack = native;
                found.address = address;
                return found;
            }
        }
        ChipSeen seen = nullptr;
        const std::optional<ExpanderChip> named =
            request.backpack != nullptr ? std::optional(request.backpack->chip) : std::nullopt;
        if (identifyChip(bus, address, seen, nullptr, named) != 0 || answers == answered.size()) {
            continue;
        }
        const BackpackRow *backpack = request.backpack != nullptr ? request.backpack : defaultRowFor(seen);
        if (backpack != nullptr && surelyIs(seen, backpack->chip)) {
            found.backpack = backpack;
            found.address = address;
            return found;
        }
        answered[answers++] = {address, seen};
    }
    for (std::size_t i = 0; i < answers; ++i) {
        const BackpackRow *backpack = request.backpack != nullptr ? request.backpack : defaultRowFor(answered[i].chip);
        if (backpack != nullptr && mayBe(answered[i].chip, backpack->chip)) {
            found.backpack = backpack;
            found.address = answered[i].address;
            return found;
        }
    }
    if (answers > 0) {
        found.otherAddress = answered[0].address;
        found.otherChip = answered[0].chip;
    }
    return found;
}

} // namespace

DisplayDescription describedAs(const Display &display, bool raw) {
    DisplayDescription description;
    description.bus = display.busNumber();
    description.address = display.address();
    description.backpack = &display.backpack();
    description.geometry = &display.geometry();
    description.text = raw ? DisplayDescription::Text::Raw : DisplayDescription::Text::A00;
    description.scrubPeriod = display.scrubPeriod();
    description.keep = display.kept();
    description.contrast = display.contrast();
    return description;
}

int openDisplay(const OpenRequest &request) {
    emptyLastError();
    DisplayHandles &handles = displayHandles();
    const int slot = handles.reserve();
    if (slot < 0) {
        periph::recordError("%s on /dev/i2c-%d: all %d display handles are in use", request.who, request.bus,
                     DisplayHandles::kMaxHandles);
        return -1;
    }
    // The slot goes back unless the open assigns it.
    struct Reservation {
        DisplayHandles &handles;
        int slot;
        bool kept = false;
        ~Reservation() {
            if (!kept) {
                handles.unreserve(slot);
            }
        }
    } reservation{handles, slot};
    int handle = -1;
    const BoardType *board = activeBoard();
    const I2cRoute route = routeInterface(request.bus, board != nullptr ? board->headerI2cBus : -1);
    if (route.bus < 0) {
        recordOpenFailure(request, route, request.addresses, Step::None, 0);
        return -1;
    }
    try {
        // A node of that number made anew (a driver reloaded) is another bus.
        I2cBus bus;
        if (const int error = bus.open(route.bus)) {
            recordOpenFailure(request, route, request.addresses, Step::OpenBus, error);
            return -1;
        }
        const BusNode node = bus.node();
        const std::shared_ptr<std::mutex> nodeLock = handles.openingLock(node);
        std::lock_guard opening(*nodeLock);
        const BackpackRow *backpack = request.backpack;
        std::span<const std::uint16_t> addresses = request.addresses;
        std::shared_ptr<Display> display;
        std::uint16_t located = 0;
        if (request.locate) {
            Located found = locate(request, bus);
            if (found.backpack == nullptr) {
                if (found.otherAddress != 0) {
                    const std::string what = request.backpack != nullptr
                                                 ? "which is not a " + std::string(request.backpack->name) + " backpack"
                                                 : "whose backpack the bus cannot tell";
                    periph::recordError("%s on /dev/i2c-%d: 0x%02X answers as %s, %s; name the backpack that is there (%s)",
                                 request.who, route.bus, found.otherAddress, chipName(found.otherChip), what.c_str(),
                                 backpackNames().c_str());
                } else {
                    recordOpenFailure(request, route, addresses, found.step, found.error);
                }
                return -1;
            }
            backpack = found.backpack;
            located = found.address;
            if (!found.all) {
                addresses = {&located, 1};
            }
            display = std::move(found.open);
        } else {
            display = handles.find(node, addresses);
            if (!display && request.checkChip && ruledOut(request, bus, addresses.front(), route.bus)) {
                return -1;
            }
        }
        const DisplayGeometry &geometry = request.geometry != nullptr ? *request.geometry : defaultGeometry(*backpack);
        Status status = Status::done();
        if (display) {
            // The same display opened again: another handle on it,
            // initialised again as an open always does.
            if (&display->backpack() != backpack || &display->geometry() != &geometry ||
                display->contrast() != request.contrast) {
                char open[64];
                formatDisplayDescription(describedAs(*display, false), open);
                periph::recordError("%s on /dev/i2c-%d at 0x%02X: open already as %s", request.who, route.bus,
                             display->address(), open);
                return -1;
            }
            std::lock_guard lock(display->mutex());
            display->useScrubPeriod(request.scrubPeriod);
            if (!request.keepGlass) { // else it is as this process left it
                status = display->initialise();
            }
        } else {
            status = Display::open(std::move(bus),
                                   {backpack, addresses, &geometry, request.scrubPeriod, request.contrast}, display,
                                   request.keepGlass);
        }
        if (status.failed() && status.step() == Step::InUse) {
            char holder[32] = "another process";
            if (status.holder() > 0) {
                std::snprintf(holder, sizeof holder, "process %d", status.holder());
            }
            periph::recordError("%s on /dev/i2c-%d: the display at 0x%02X is in use by %s (one process at a time drives "
                         "a display)",
                         request.who, route.bus, status.address(), holder);
            keepErrno(EWOULDBLOCK); // as the lock's flock failed
            return -1;
        }
        if (status.failed()) {
            recordOpenFailure(request, route, addresses, status.step(), status.error());
            return -1;
        }
        // Kept from the first open that asks for it to the display's close.
        if (request.keep && !keepDisplay(*display, true)) {
            periph::recordError("%s on /dev/i2c-%d at 0x%02X: no thread could be started to keep the display (keep)",
                         request.who, route.bus, display->address());
            keepErrno(EAGAIN);
            return -1;
        }
        handle = handles.assign(slot, std::move(display), request.raw);
        reservation.kept = true;
    } catch (const std::bad_alloc &) {
        periph::recordError("%s on /dev/i2c-%d: out of memory", request.who, route.bus);
        return -1;
    }
    return handle;
}

} // namespace periph
