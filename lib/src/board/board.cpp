// SPDX-License-Identifier: MIT
// boardInit and pintoGPIO: the board is identified once, from the device
// tree, and the bases of its header chips are kept for pintoGPIO.
#include "board/board.h"

#include <mutex>

#include "board/board_identity.h"
#include "support/export.h"
#include "support/last_error.h"
#include "periph.h"

namespace periph {
namespace {

struct IdentifiedBoard {
    const BoardType *type = nullptr;
    // The first GPIO number of each header chip; none without GPIO sysfs.
    std::array<std::optional<long>, kMaxHeaderChips> bases;
};

// boardInit is called once, before anything else (periph.h); the lock only
// keeps a late or repeated call from tearing what another thread reads.
std::mutex identifiedMutex;
IdentifiedBoard identified;

void publish(const IdentifiedBoard &board) {
    std::lock_guard lock(identifiedMutex);
    identified = board;
}

IdentifiedBoard current() {
    std::lock_guard lock(identifiedMutex);
    return identified;
}

int identifyBoard() {
    const char *path = nullptr;
    const FileRead compatible = readCompatibleList(path);
    if (compatible.errorNumber != 0) {
        setLastError("Cannot identify the board: no device tree compatible (%s(%d))",
                     ErrorText(compatible.errorNumber).c_str(), compatible.errorNumber);
        return -1;
    }
    const BoardType *board = findBoard(compatible.contents);
    if (board == nullptr) {
        setLastError("Unsupported board: %s", printableList(compatible.contents).c_str());
        return -1;
    }
    const HeaderChips chips = findHeaderChips(*board);
    IdentifiedBoard result{board, {}};
    // Without GPIO sysfs the board is still usable (the displays need no
    // GPIO); only pintoGPIO has nothing to answer.
    if (chips.sysfsError == 0) {
        for (std::size_t index = 0; index < board->chips.size(); ++index) {
            if (!chips.chips[index]) {
                const GpioChipId &chip = board->chips[index];
                setLastError("%s: its header's GPIO chip (%s, label %s) is not in %s",
                             std::string(board->name).c_str(), std::string(chip.compatibles.front()).c_str(),
                             std::string(chip.labels.front()).c_str(), kGpioClassDir);
                return -1;
            }
            result.bases[index] = chips.chips[index]->base;
        }
    }
    publish(result);
    return 0;
}

} // namespace

const BoardType *activeBoard() { return current().type; }

} // namespace periph

PERIPH_API int boardInit(void) {
    periph::emptyLastError();
    periph::publish({});
    try {
        return periph::identifyBoard();
    } catch (...) { // out of memory while reading the device tree
        setLastError("Cannot identify the board: out of memory");
        return -1;
    }
}

// Why a pin has no GPIO number is recorded, so a caller such as sensorInit
// that passes the -1 on has a reason to show.
PERIPH_API int pintoGPIO(int pin) {
    periph::emptyLastError();
    const periph::IdentifiedBoard board = periph::current();
    if (board.type == nullptr) {
        setLastError("pintoGPIO(%d): no board identified: boardInit() has not succeeded", pin);
        return -1;
    }
    if (pin < 1 || pin > periph::kHeaderPins) {
        setLastError("pintoGPIO(%d): no such connector pin (the header's pins are 1 to %d)", pin,
                     periph::kHeaderPins);
        return -1;
    }
    const periph::PinLine where = (*board.type->header)[static_cast<std::size_t>(pin - 1)];
    if (where.chip < 0) {
        setLastError("pintoGPIO(%d): connector pin %d is %s, not a GPIO", pin, pin,
                     std::string(where.supply).c_str());
        return -1;
    }
    const std::optional<long> &base = board.bases[static_cast<std::size_t>(where.chip)];
    if (!base) {
        setLastError("pintoGPIO(%d): this kernel has no GPIO sysfs (%s), so no pin has a GPIO number", pin,
                     periph::kGpioClassDir);
        return -1;
    }
    return static_cast<int>(*base + where.line);
}
