/* SPDX-License-Identifier: MIT */
#include "interface_number.h"

#include <limits.h>
#include <stdlib.h>

int interfaceNumber(const char *text) {
    /* strtol reads what atoi reads and saturates where atoi is undefined;
     * long may be wider than int, so clamp once more. */
    const long value = strtol(text, NULL, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return (int)value;
}
