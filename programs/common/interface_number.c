#include "interface_number.h"

#include <ctype.h>
#include <limits.h>

int interfaceNumber(const char *text) {
    while (isspace((unsigned char)*text)) {
        ++text;
    }
    int negative = 0;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    /* Accumulate towards the negative side, which holds one more value. */
    int value = 0;
    for (; isdigit((unsigned char)*text); ++text) {
        const int digit = *text - '0';
        if (value < (INT_MIN + digit) / 10) {
            return negative ? INT_MIN : INT_MAX;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        return value == INT_MIN ? INT_MAX : -value;
    }
    return value;
}
