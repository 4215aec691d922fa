/* SPDX-License-Identifier: MIT */
/* bannerdemo: clears the plain 16x2 display, writes a two-line banner,
 * releases the display and exits. Usage: bannerdemo [interface number] */
#include <periph.h>

#include <stdio.h>
#include <unistd.h>

#include "interface_number.h"

int main(int argc, char **argv) {
    /* Each stage is reported as it happens, also into a pipe. */
    setvbuf(stdout, NULL, _IOLBF, 0);
    int interface = 3;
    if (boardInit() < 0) {
        puts("Fail to init board");
        return -1;
    }
    if (argc == 2) {
        interface = interfaceNumber(argv[1]);
    }
    const int lcd = LCD1602Init(interface);
    if (lcd == -1) {
        puts("Fail to init LCD1602");
        return -1;
    }
    if (LCD1602Clear(lcd) == -1) {
        puts("Fail to Clear");
    }
    puts("clearing LCD1602");
    sleep(1);
    if (LCD1602DispLines(lcd, "  Z&O Char LCD", "--by Kestrelwick") == -1) {
        puts("Fail to Display String");
    }
    puts("displaying LCD1602");
    LCD1602DeInit(lcd);
    return 0;
}
