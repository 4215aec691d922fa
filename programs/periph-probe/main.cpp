// SPDX-License-Identifier: MIT
// periph-probe: what the library finds on this board. Prints the board it
// identifies, the header's GPIO chip, every I2C bus with the displays that
// answer on it, and where each interface number leads. It only reads: one
// byte from each display address, nothing written.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board.h"
#include "board_identity.h"
#include "display_addresses.h"
#include "i2c_bus.h"
#include "i2c_route.h"

namespace {

using namespace periph;

constexpr const char *kI2cClassDir = "/sys/class/i2c-dev";
// The programs' default interface numbers.
constexpr struct {
    int number;
    const char *program;
} kDefaults[] = {{0, "buttonmenu"}, {3, "bannerdemo"}};

struct Probe {
    std::uint16_t address;
    const char *what;
};
constexpr Probe kProbes[] = {
    {kKeysDisplayAddresses[0], "display with keys (MCP23017)"},
    {kPlainDisplayAddresses[0], "plain display (PCF8574)"},
    {kPlainDisplayAddresses[1], "plain display (PCF8574A)"},
};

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
    std::printf("Board: %.*s\n  device tree: %s\n", static_cast<int>(board->name.size()), board->name.data(),
                printableList(compatible.contents).c_str());
    return board;
}

void showGpioChips(const BoardType &board) {
    const HeaderChips found = findHeaderChips(board);
    if (found.sysfsError != 0) {
        std::printf("Header GPIO chip: none: %s cannot be read (%s), so this kernel gives no GPIO numbers;\n"
                    "  the displays work, and pintoGPIO answers -1 for every pin\n",
                    kGpioClassDir, std::strerror(found.sysfsError));
        return;
    }
    for (std::size_t index = 0; index < board.chips.size(); ++index) {
        const GpioChipId &wanted = board.chips[index];
        const std::string compatible(wanted.compatibles.front());
        const std::string label(wanted.labels.front());
        if (const auto &chip = found.chips[index]) {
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
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(kI2cClassDir), ::closedir);
    if (dir == nullptr) {
        return buses;
    }
    while (const dirent *entry = ::readdir(dir.get())) {
        char *end = nullptr;
        if (std::strncmp(entry->d_name, "i2c-", 4) == 0) {
            const long number = std::strtol(entry->d_name + 4, &end, 10);
            if (end != entry->d_name + 4 && *end == '\0' && number >= 0 && number < 1 << 20) {
                buses.push_back(static_cast<int>(number));
            }
        }
    }
    std::sort(buses.begin(), buses.end());
    return buses;
}

// Prints each display address of the bus and whether it answers; the
// number that do.
int probeBus(int number, int headerBus) {
    const std::string sysfs = std::string(kI2cClassDir) + "/i2c-" + std::to_string(number);
    const std::string name = readSysfsText((sysfs + "/name").c_str());
    std::printf("  /dev/i2c-%d  %s%s\n", number, name.empty() ? "(adapter name unknown)" : name.c_str(),
                number == headerBus ? "  [the header's bus]" : "");
    I2cBus bus;
    if (const int error = bus.open(number)) {
        std::printf("    cannot be probed: %s\n", std::strerror(error));
        return 0;
    }
    int answering = 0;
    for (const Probe &probe : kProbes) {
        std::uint8_t value = 0;
        const int error = bus.read(probe.address, {&value, 1});
        const char *outcome = error == 0 ? "answers" : (error == ENXIO || error == EREMOTEIO) ? "-" : std::strerror(error);
        std::printf("    0x%02X  %-30s %s\n", probe.address, probe.what, outcome);
        answering += error == 0;
    }
    return answering;
}

void showRoutes(int headerBus) {
    std::printf("Interface numbers:\n");
    for (const auto &fallback : kDefaults) {
        const I2cRoute route = routeInterface(fallback.number, headerBus);
        std::printf("  %d (%s's default) -> ", fallback.number, fallback.program);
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

} // namespace

int main(int argc, char **argv) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s\n(no arguments: it probes the board it runs on)\n", argv[0]);
        return 2;
    }
    const BoardType *board = showBoard();
    if (board != nullptr) {
        showGpioChips(*board);
    }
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
        std::printf("I2C buses (displays probed at 0x20, 0x27 and 0x3F, by reading):\n");
        for (int number : buses) {
            answering += probeBus(number, headerBus);
        }
        if (headerBus >= 0 && std::find(buses.begin(), buses.end(), headerBus) == buses.end()) {
            std::printf("  /dev/i2c-%d, the header's bus, is missing: %.*s\n", headerBus,
                        static_cast<int>(board->enableI2c.size()), board->enableI2c.data());
        }
    }
    showRoutes(headerBus);
    std::printf("Displays answering: %d\n", answering);
    return board != nullptr && answering > 0 ? 0 : 1;
}
