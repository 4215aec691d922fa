/* SPDX-License-Identifier: MIT */
/* A C99 application built against the installed header and library. */
#include <periph.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    int fd = openHW("/nonexistent/device", O_RDONLY);
    /* The 32 characters compared are exactly the fixed words and the path, so the system's error
       text and number that follow may vary. */
    if (fd != -1 || strncmp(getLastError(), "Open /nonexistent/device error: ", 32) != 0) {
        fprintf(stderr, "unexpected: %d %s\n", fd, getLastError());
        return 1;
    }
    fd = openHW("/dev/null", O_WRONLY);
    /* Operands run left to right, so the record is read after a successful close. */
    if (fd < 0 || writeHW(fd, "x", 1) != 1 || closeHW(fd) != 0 || getLastError()[0] != '\0') {
        fprintf(stderr, "unexpected: %s\n", getLastError());
        return 1;
    }
    puts("c99 client ok");
    return 0;
}
