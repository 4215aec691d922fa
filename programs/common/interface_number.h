// SPDX-License-Identifier: MIT
/* The interface number from a program's command line. */
#ifndef PERIPH_PROGRAMS_INTERFACE_NUMBER_H
#define PERIPH_PROGRAMS_INTERFACE_NUMBER_H

/* Reads `text` as atoi() does (leading white space, an optional sign, then
 * decimal digits up to the first other character; 0 when no digit follows),
 * except that values beyond the range of int saturate at INT_MIN or INT_MAX
 * instead of being undefined. */
int interfaceNumber(const char *text);

#endif
