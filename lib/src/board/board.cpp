// SPDX-License-Identifier: MIT
// The board identified once, from the device tree, with the bases of its
// header chips, kept for every thread to read.
#include "board/board.h"

#include <mutex>

#include "board/board_identity.h"
#include "support/last_error.h"

namespace periph {
namespace {

// boardInit is called once, before anything else (periph.h); the lock only
// keeps a late or repeated call from tearing what another thread reads.
std::mutex identifiedMutex;
IdentifiedBoard identified;

void publish(const IdentifiedBoard &board) {
    std::lock_guard lock(identifiedMutex);
    identified = board;
}

} // namespace

IdentifiedBoard identifiedBoard() {
    std::lock_guard lock(identifiedMutex);
    return identified;
}

int identifyBoard() {
    publish({});
    const char *path = nullptr;
    const FileRead compatible = readCompatibleList(path);
    if (compatible.errorNumber != 0) {
        // A machine without a device tree is most likely a PC.
        periph::recordError("Cannot identify the board: no device tree compatible (%s(%d)); on a PC, run the program "
                     "under boardsim, the board simulator",
                     ErrorText(compatible.errorNumber).c_str(), compatible.errorNumber);
        keepErrno(compatible.errorNumber);
        return -1;
    }
    const BoardType *board = findBoard(compatible.contents);
    if (board == nullptr) {
        periph::recordError("Unsupported board: %s", printableList(compatible.contents).c_str());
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
                periph::recordError("%s: its header's GPIO chip (%s, label %s) is not in %s",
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

const BoardType *activeBoard() { return identifiedBoard().type; }

} // namespace periph
