// SPDX-License-Identifier: MIT
// boardInit and pintoGPIO: the board identified from the device tree, and
// a connector pin's GPIO number from the bases of its header chips.
#include <string>

#include "board/board.h"
#include "board/board_identity.h"
#include "support/export.h"
#include "support/last_error.h"
#include "periph.h"

PERIPH_API int boardInit(void) {
    periph::emptyLastError();
    try {
        return periph::identifyBoard();
    } catch (...) { // out of memory while reading the device tree
        periph::recordError("Cannot identify the board: out of memory");
        return -1;
    }
}

// Why a pin has no GPIO number is recorded, so a caller such as sensorInit
// that passes the -1 on has a reason to show.
PERIPH_API int pintoGPIO(int pin) {
    periph::emptyLastError();
    const periph::IdentifiedBoard board = periph::identifiedBoard();
    if (board.type == nullptr) {
        periph::recordError("pintoGPIO(%d): no board identified: boardInit() has not succeeded", pin);
        return -1;
    }
    if (pin < 1 || pin > periph::kHeaderPins) {
        periph::recordError("pintoGPIO(%d): no such connector pin (the header's pins are 1 to %d)", pin,
                     periph::kHeaderPins);
        return -1;
    }
    const periph::PinLine where = (*board.type->header)[static_cast<std::size_t>(pin - 1)];
    if (where.chip < 0) {
        periph::recordError("pintoGPIO(%d): connector pin %d is %s, not a GPIO", pin, pin,
                     std::string(where.supply).c_str());
        return -1;
    }
    const std::optional<long> &base = board.bases[static_cast<std::size_t>(where.chip)];
    if (!base) {
        periph::recordError("pintoGPIO(%d): this kernel has no GPIO sysfs (%s), so no pin has a GPIO number", pin,
                     periph::kGpioClassDir);
        return -1;
    }
    return static_cast<int>(*base + where.line);
}
