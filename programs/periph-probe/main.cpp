// SPDX-License-Identifier: MIT
// periph-probe: what the library finds on this board. Prints the board it
// identifies, the header's GPIO chip, every I2C bus with the displays that
// answer on it, where each interface number leads, what each program's
// start would report, and whether the sensor driver's node opens. It only reads: one byte from each display address,
// nothing written.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_identity.h"
#include "backpacks.h"
#include "descriptions.h"
#include "backpack/native_module.h"
#include "expanders/chip_probe.h"
#include "bus/i2c_bus.h"
#include "bus/i2c_route.h"
#include "support/last_error.h"
#include "display/open_failure.h"

namespace {

using namespace periph;

// Prints a report in sections, each from its own function, and main() carries the results from one
// to the next. The board found by showBoard() decides much of the rest: its header bus feeds the
// probe and the routes, and without a board the program section gives way to the simulator's.
// probeBus() looks at one bus and returns how many displays answered; it also sets deniedABus, the
// one piece of shared state, which main() reads at the end to choose the closing advice. The count
// and the board together make the exit status.
constexpr const char *kI2cClassDir = "/sys/class/i2c-dev";
// The programs, the display each opens and its default interface number.
struct Program {
    const char *name;
    const char *display;
    // The name in the backpack table; describeWanted() gets it to word the failure message.
    std::string_view backpack;
    // A view of a table that lives elsewhere. It must hold at least one address, since
    // showPrograms() takes the first as the wanted one.
    std::span<const std::uint16_t> addresses;
    // Tried before the numbers from the command line, and shown by showRoutes().
    int defaultNumber;
};
constexpr Program kPrograms[] = {
    {"buttonmenu", "the display with keys", "keys", periphtables::kKeysDisplayAddresses, 0},
    {"bannerdemo", "the plain display", "pcf8574", periphtables::kPcf8574FactoryAddresses, 3},
};

constexpr const char *kUsage = "usage: periph-probe [INTERFACE...]\n"
                               "Shows the board, its GPIO chip, its I2C buses and the displays that answer, and\n"
                               "what buttonmenu and bannerdemo would report at their default interface numbers\n"
                               "(0 and 3) and at each INTERFACE given. It only reads, and writes no byte to any\n"
                               "device: a write of no bytes finds the RGB modules by their backlight's chip, since\n"
                               "nothing may read their controller.\n";

// Every address a backpack of the table answers at, in order: PCF8574 and
// the MCPs at 0x20..0x27, PCF8574A at 0x38..0x3F.
std::vector<std::uint16_t> scannedAddresses() {
    // Sorting must come before unique, which drops only equal neighbours: backpacks that share
    // 0x27 would otherwise have it probed and counted more than once.
    std::vector<std::uint16_t> addresses;
    for (const periphtables::BackpackRow &row : periphtables::kBackpacks) {
        addresses.insert(addresses.end(), row.addresses.begin(), row.addresses.end());
    }
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

// Returns null both when the device tree cannot be read and when it names no known board. main()
// passes that null on, so whatever takes the board by pointer has to allow for it or be called
// only with a board.
const BoardType *showBoard() {
    const char *path = nullptr;
    const FileRead compatible = readCompatibleList(path);
    if (compatible.errorNumber != 0) {
        std::printf("Board: not identified: no device tree (%s: %s)\n", path, std::strerror(compatible.errorNumber));
        return nullptr;
    }
    const BoardType *board = findBoard(compatible.contents);
    if (board == nullptr) {
        std::printf("Board: not supported; its device tree says: %s\n", printableList(compatible.contents).c_str());
        return nullptr;
    }
    // The name is a view with a length and need not end in a zero byte, hence the precision.
    std::printf("Board: %.*s\n  device tree: %s\n", static_cast<int>(board->name.size()), board->name.data(),
                printableList(compatible.contents).c_str());
    return board;
}

// Prints one line for each chip the board wants, found or not. An unreadable sysfs directory ends
// it early, since then no chip can be looked up.
void showGpioChips(const BoardType &board) {
    const HeaderChips found = findHeaderChips(board);
    if (found.sysfsError != 0) {
        std::printf("Header GPIO chip: none: %s cannot be read (%s), so this kernel gives no GPIO numbers;\n"
                    "  the displays work, and pintoGPIO answers -1 for every pin\n",
                    kGpioClassDir, std::strerror(found.sysfsError));
        return;
    }
    // The wanted chips and the found ones run in parallel: the same index means the same chip in
    // both.
    for (std::size_t index = 0; index < board.chips.size(); ++index) {
        const GpioChipId &wanted = board.chips[index];
        const std::string compatible(wanted.compatibles.front());
        const std::string label(wanted.labels.front());
        if (const auto &chip = found.chips[index]) {
            // The string joined here lives until the printf call is over, so its c_str() is good
            // for the call but must not be kept.
            std::printf("Header GPIO chip: %s (%s, base %ld, found by %s)\n", chip->label.c_str(), chip->name.c_str(),
                        chip->base, chip->byCompatible ? ("its compatible " + compatible).c_str() : "its label");
        } else {
            std::printf("Header GPIO chip: not found: no gpiochip in %s has the compatible %s or the label %s\n",
                        kGpioClassDir, compatible.c_str(), label.c_str());
        }
    }
}

// The bus numbers the kernel lists, in order.
std::vector<int> listBuses() {
    std::vector<int> buses;
    // Closes the directory on every return; for a null pointer the deleter is not called.
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(kI2cClassDir), ::closedir);
    if (dir == nullptr) {
        return buses;
    }
    while (const dirent *entry = ::readdir(dir.get())) {
        char *end = nullptr;
        if (std::strncmp(entry->d_name, "i2c-", 4) == 0) {
            const long number = std::strtol(entry->d_name + 4, &end, 10);
            // The whole rest of the name must be a number. The upper bound keeps the cast to int
            // exact, and it also drops a number too long for strtol, which comes back as LONG_MAX.
            if (end != entry->d_name + 4 && *end == '\0' && number >= 0 && number < 1 << 20) {
                buses.push_back(static_cast<int>(number));
            }
        }
    }
    std::sort(buses.begin(), buses.end());
    return buses;
}

// What to pass to LCDOpen for a chip seen so at `address` of bus `number`:
// each backpack row on that chip.
std::string descriptionsFor(ChipSeen seen, int number, std::uint16_t address) {
    // The chip answered, but its registers fit none the tables know.
    if (seen == nullptr) {
        return "no display's expander (another device?)";
    }
    bool mcpMayAnswer = false; // an MCP that a program set up reads as registerless
    for (const periphtables::BackpackRow &row : periphtables::kBackpacks) {
        const bool listed = std::find(row.addresses.begin(), row.addresses.end(), address) != row.addresses.end();
        // True once some row that lists this address, and is not native, has a chip with
        // registers. By the ranges given above scannedAddresses(), that can happen at 0x27 but not
        // at 0x3F.
        mcpMayAnswer = mcpMayAnswer || (listed && !row.isNative() &&
                                        !periphtables::registerless(periphtables::chipRow(row.chip)));
    }
    std::string calls = periphtables::openCallsFor(seen->chip, number, address);
    // Without registers to see, the chip could be either kind, so the calls for the registerless
    // one are printed with a hint at the other.
    if (periphtables::registerless(*seen) && mcpMayAnswer) {
        calls += " (or, if it is an MCP that a program set up, its backpack)";
    }
    return calls;
}

// Set when a bus could not be opened for want of permission: then the
// advice is the permission's, not the wiring's.
bool deniedABus = false;

// Prints each address of the backpacks' ranges that answers, the chip its
// registers show and the description to open it by; the number that do.
int probeBus(int number, int headerBus) {
    const std::string sysfs = std::string(kI2cClassDir) + "/i2c-" + std::to_string(number);
    const std::string name = readSysfsText((sysfs + "/name").c_str());
    std::printf("  /dev/i2c-%d  %s%s\n", number, name.empty() ? "(adapter name unknown)" : name.c_str(),
                number == headerBus ? "  [the header's bus]" : "");
    I2cBus bus;
    // open() gives 0 or an errno value. A bus that cannot be opened counts no displays, and main()
    // goes on to the next.
    if (const int error = bus.open(number)) {
        std::printf("    cannot be probed: %s%s%s\n", std::strerror(error), error == EACCES ? ": " : "",
                    error == EACCES ? kI2cPermissionHint : "");
        // Stays set once any bus was refused, whatever later buses give.
        deniedABus = deniedABus || error == EACCES;
        return 0;
    }
    int answering = 0;
    for (const std::uint16_t address : scannedAddresses()) {
        // Asked before identifyChip(), because a native module's controller must not be read; the
        // continue below keeps the address from reaching that read.
        if (const periphtables::BackpackRow *module = nativeModuleAt(bus, address)) {
            std::printf("    0x%02X  %.*s (its backlight's chip answers at 0x%02X): LCDOpen(\"%d:0x%02X:%.*s:%.*s\")\n",
                        address, static_cast<int>(module->what.size()), module->what.data(),
                        module->native.ledAddress, number, address, static_cast<int>(module->name.size()),
                        module->name.data(), static_cast<int>(module->geometry.size()), module->geometry.data());
            ++answering;
            continue; // its controller is never read
        }
        ChipSeen seen = nullptr;
        const int error = identifyChip(bus, address, seen);
        // These two mean that nothing acknowledged the address, the normal case for most of a
        // scan, so they pass silently. Any other error is printed but not counted.
        if (error == ENXIO || error == EREMOTEIO) {
            continue;
        }
        if (error != 0) {
            std::printf("    0x%02X  cannot be read: %s\n", address, std::strerror(error));
            continue;
        }
        std::printf("    0x%02X  %s: %s\n", address, chipName(seen), descriptionsFor(seen, number, address).c_str());
        // Adds 1 only for a known chip. An unknown device has its line printed, yet the bus can
        // still end with "no display answers".
        answering += seen != nullptr;
    }
    if (answering == 0) {
        std::printf("    no display answers at 0x20-0x27 or 0x38-0x3F\n");
    }
    return answering;
}

// headerBus is -1 when the board is unknown; then no number can be led to the header and the last
// line gives the plain rule.
void showRoutes(int headerBus) {
    std::printf("Interface numbers:\n");
    for (const Program &program : kPrograms) {
        const I2cRoute route = routeInterface(program.defaultNumber, headerBus);
        std::printf("  %d (%s's default) -> ", program.defaultNumber, program.name);
        // The requested bus has no node and the header's takes its place: with header bus 1 and no
        // /dev/i2c-3, bannerdemo's 3 is shown as leading to /dev/i2c-1.
        if (route.viaHeader) {
            std::printf("/dev/i2c-%d, the header's bus (/dev/i2c-%d is missing)\n", route.bus, route.requested);
        } else {
            std::printf("/dev/i2c-%d%s\n", route.bus, busNodeExists(route.bus) ? "" : " (missing)");
        }
    }
    if (headerBus >= 0) {
        std::printf("  any n without /dev/i2c-n -> /dev/i2c-%d, the header's bus%s\n", headerBus,
                    busNodeExists(headerBus) ? "" : " (missing)");
    } else {
        std::printf("  n -> /dev/i2c-n\n");
    }
}

// What each program would report at each interface number: the library's
// own message when its display cannot be opened, word for word, found by
// the same look at the bus without writing.
void showPrograms(const BoardType *board, const std::vector<int> &numbers) {
    std::printf("What the programs would find (their output says only \"Fail to init LCD1602\"):\n");
    for (const Program &program : kPrograms) {
        // The default comes first, then the given numbers in their order without repeats: for "3 0
        // 3" buttonmenu tries 0 and 3, bannerdemo 3 and 0.
        std::vector<int> tried = {program.defaultNumber};
        for (int number : numbers) {
            if (std::find(tried.begin(), tried.end(), number) == tried.end()) {
                tried.push_back(number);
            }
        }
        for (int number : tried) {
            std::printf("  %s %d: ", program.name, number);
            // The board is used without a test here, so this function may be called only when
            // showBoard() found one.
            const I2cRoute route = routeInterface(number, board->headerI2cBus);
            // A negative bus, which a negative interface number may lead to, is not searched. A
            // failed open with ENODEV is filled in instead, so the message below is made the same
            // way as for a real search.
            const DisplaySearch search = route.bus < 0 ? DisplaySearch{Step::OpenBus, ENODEV, 0}
                                                       : searchDisplay(route, program.addresses);
            // No step failed, so the search ended at an address that answers.
            if (search.step == Step::None) {
                std::printf("%s answers at 0x%02X on /dev/i2c-%d\n", program.display, search.address, route.bus);
            } else {
                char wanted[64];
                // Must come before describeOpenFailure(), which puts this text into its message.
                describeWanted(wanted, number, program.addresses.front(), program.backpack, "16x2");
                char message[kLastErrorCapacity];
                describeOpenFailure(message, "LCD1602", route, program.addresses, board, search.step, search.error,
                                    wanted);
                std::printf("%s\n", message);
            }
        }
    }
}

// Also called without a board; the i2cdetect line then names bus 1.
void showNextSteps(const BoardType *board) {
    std::printf("No display answers. Check, with the power off:\n"
                "  - the display's power: +5 V and GND (its backlight should light)\n"
                "  - SDA to the header's pin 3 and SCL to pin 5, not swapped\n"
                "  - the backpack's address jumpers (PCF8574: 0x27, PCF8574A: 0x3F, all open;\n"
                "    the display with keys: 0x20, A0..A2 to GND)\n"
                "  - that I2C is enabled: dtparam=i2c_arm=on in the boot configuration, then reboot\n");
    std::printf("  `i2cdetect -y %d` (i2c-tools) lists every address that answers on the header's bus\n",
                board != nullptr && board->headerI2cBus >= 0 ? board->headerI2cBus : 1);
}

// What a sensor program meets at /dev/sensor, and what to do about it.
// Opening it has no effect on the driver: a set of sensors is made empty.
void showSensor() {
    const int fd = ::open("/dev/sensor", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Saved at once, because the printf that follows may change errno. It means something only
    // when fd is negative.
    const int error = errno;
    std::printf("Sensors: ");
    if (fd >= 0) {
        ::close(fd);
        std::printf("/dev/sensor opens: the sensor driver is loaded\n");
        return;
    }
    switch (error) {
    // No node at all, as against the next case, where the node exists but opening it reaches no
    // driver. The two need different packages, so they are kept apart.
    case ENOENT:
        std::printf("/dev/sensor is missing: the sensor driver is not installed (install periph-sensor-dkms, which "
                    "loads it at boot) or not built for this kernel (sudo apt install linux-headers-$(uname -r))\n");
        return;
    case ENODEV:
    case ENXIO:
        std::printf("/dev/sensor is there but no driver answers: periph-sensor-dkms has no module for this kernel "
                    "(sudo apt install linux-headers-$(uname -r), then sudo dkms autoinstall)\n");
        return;
    case EACCES:
    case EPERM: {
        struct stat node {};
        // Names the group that really owns the node; gpio is used only when the node or its group
        // cannot be looked up. The group entry is the C library's own storage, so the name is
        // printed before any other group lookup.
        const group *owner = ::stat("/dev/sensor", &node) == 0 ? ::getgrgid(node.st_gid) : nullptr;
        const char *name = owner != nullptr ? owner->gr_name : "gpio";
        std::printf("no permission to open /dev/sensor: add yourself to group %s (sudo usermod -aG %s $USER, then "
                    "log in again) or run as root\n",
                    name, name);
        return;
    }
    default:
        std::printf("/dev/sensor cannot be opened: %s(%d)\n", std::strerror(error), error);
    }
}

// A machine that is no supported board: most likely a PC.
void showSimulator() {
    std::printf("buttonmenu and bannerdemo stop here with \"Fail to init board\": this is no supported board.\n"
                "On a PC, run them on a simulated board with boardsim (periph-tools):\n"
                "  boardsim -- buttonmenu\n"
                "  boardsim --headless -- periph-probe\n");
}

// Interface numbers as the programs take them, but whole: "1", "-2".
bool parseNumber(const char *text, int &number) {
    char *end = nullptr;
    // Cleared so that a non-zero value afterwards is strtol's own.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Stricter than interfaceNumber(): "1x" is 1 there and refused here, and a number beyond int
    // saturates there and is refused here. The caller's number is left untouched on refusal.
    if (end == text || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    number = static_cast<int>(value);
    return true;
}

} // namespace

// Reads all arguments before the report starts, so a bad one gives status 2 and only the usage
// error, with no bus opened.
int main(int argc, char **argv) {
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        int number = 0;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!parseNumber(argv[i], number)) {
            std::fprintf(stderr, "periph-probe: '%s' is not an interface number\n%s", argv[i], kUsage);
            return 2;
        }
        numbers.push_back(number);
    }
    const BoardType *board = showBoard();
    if (board != nullptr) {
        showGpioChips(*board);
    }
    // -1 stands for no header bus and matches no listed bus, so probeBus() marks none as the
    // header's.
    const int headerBus = board != nullptr ? board->headerI2cBus : -1;
    const std::vector<int> buses = listBuses();
    int answering = 0;
    if (buses.empty()) {
        std::printf("I2C buses: none in %s", kI2cClassDir);
        if (board != nullptr) {
            std::printf(": %.*s", static_cast<int>(board->enableI2c.size()), board->enableI2c.data());
        }
        std::printf("\n");
    } else {
        std::printf("I2C buses (0x20-0x27 and 0x38-0x3F, by reading only; the chip told by its registers):\n");
        for (int number : buses) {
            answering += probeBus(number, headerBus);
        }
        // The printed LCDOpen calls carry an assumed geometry, so the note is needed only when a
        // display was counted.
        if (answering > 0) {
            std::printf("  The geometry cannot be read from the bus: give your module's in place of 16x2\n"
                        "  (8x1, 16x1, 8x2, 20x2, 24x2, 40x2, 16x4, 20x4).\n");
        }
        // headerBus is 0 or more only when there is a board, which is what makes board usable in
        // this branch.
        if (headerBus >= 0 && std::find(buses.begin(), buses.end(), headerBus) == buses.end()) {
            std::printf("  /dev/i2c-%d, the header's bus, is missing: %.*s\n", headerBus,
                        static_cast<int>(board->enableI2c.size()), board->enableI2c.data());
        }
    }
    showRoutes(headerBus);
    if (board != nullptr) {
        showPrograms(board, numbers);
    } else {
        showSimulator();
    }
    showSensor();
    std::printf("Displays answering: %d\n", answering);
    // Permission is named before wiring, since a bus that was never opened says nothing about the
    // wiring. Once any display answered, neither advice is printed, even if another bus was
    // refused.
    if (answering == 0 && deniedABus) {
        std::printf("No display could be looked for: to open the buses, %s.\n", kI2cPermissionHint);
    } else if (answering == 0) {
        showNextSteps(board);
    }
    // Success needs both a known board and an answering display, so a display found on an
    // unsupported machine still gives 1.
    return board != nullptr && answering > 0 ? 0 : 1;
}
