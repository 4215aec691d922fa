// SPDX-License-Identifier: MIT
// The virtual board's 40-pin header, as the board is built: which GPIO line
// each physical pin carries (the Raspberry Pi 2/3 layout, gpiochip base 0).
#pragma once

namespace boardsim {

// -1: a power or ground pin, or a number outside 1..40.
inline int headerGpio(int pin) {
    static constexpr int kLines[40] = {-1, -1, 2,  -1, 3,  -1, 4,  14, -1, 15, 17, 18, 27, -1,
                                       22, 23, -1, 24, 10, -1, 9,  25, 11, 8,  -1, 7,  0,  1,
                                       5,  -1, 6,  12, 13, -1, 19, 16, 26, 20, -1, 21};
    return pin >= 1 && pin <= 40 ? kLines[pin - 1] : -1;
}

} // namespace boardsim
