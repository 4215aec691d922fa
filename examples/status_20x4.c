/* SPDX-License-Identifier: MIT */
/* status_20x4: a status screen on a 20x4 display: two temperatures with
 * their degree sign, a load bar drawn with five custom characters (a column
 * of dots at a time) and a count of updates; on standard output the full
 * description of the display it opened.
 *
 *   usage: status_20x4 [DESCRIPTION [UPDATES]]
 *          (default: "1:auto:pcf8574:20x4", 20 updates 100 ms apart)
 *
 * Build: cc -std=c99 -pedantic status_20x4.c $(pkg-config --cflags --libs periph)
 *
 * Text is UTF-8: "°" reaches the glass as the character ROM's own sign, and
 * the custom characters are U+0008..U+000F ("\b" is slot 0). */
/* nanosleep is POSIX, beyond C99. */
#define _POSIX_C_SOURCE 200809L

#include <periph.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { BAR_CELLS = 15, DOTS = 5, LEVELS = BAR_CELLS * DOTS };

static void pause_ms(long ms) {
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&wait, NULL);
}

/* Slot k - 1 lights the k leftmost columns of a cell. */
static int defineBars(int lcd) {
    for (int lit = 1; lit <= DOTS; ++lit) {
        unsigned char rows[8];
        memset(rows, (0x1F << (DOTS - lit)) & 0x1F, sizeof rows);
        rows[7] = 0; /* the cursor's row stays dark */
        if (LCD1602DefineChar(lcd, lit - 1, rows) != 0) {
            return -1;
        }
    }
    return 0;
}

/* "CPU " and the bar: each full cell slot 4, the last one part-lit. */
static int showLoad(int lcd, int level) {
    char line[4 + BAR_CELLS + 1] = "CPU ";
    for (int cell = 0; cell < BAR_CELLS; ++cell) {
        const int lit = level - cell * DOTS;
        line[4 + cell] = lit <= 0 ? ' ' : (char)(0x08 + (lit >= DOTS ? DOTS : lit) - 1);
    }
    line[4 + BAR_CELLS] = '\0';
    return LCDWrite(lcd, 0, 2, line);
}

static int showTemperature(int lcd, int line, const char *name, int tenths) {
    char text[48];
    snprintf(text, sizeof text, "%-9s%3d.%d\xC2\xB0" "C", name, tenths / 10, abs(tenths % 10));
    return LCDWrite(lcd, 0, line, text);
}

int main(int argc, char **argv) {
    const char *description = argc > 1 ? argv[1] : "1:auto:pcf8574:20x4";
    const int updates = argc > 2 ? atoi(argv[2]) : 20;
    if (boardInit() < 0) {
        fprintf(stderr, "status_20x4: %s\n", getLastError());
        return 1;
    }
    const int lcd = LCDOpen(description);
    char opened[64];
    if (lcd < 0 || defineBars(lcd) != 0 || LCDDescribe(lcd, opened, sizeof opened) != 0) {
        fprintf(stderr, "status_20x4: %s\n", getLastError());
        return 1;
    }
    printf("opened %s\n", opened);
    for (int update = 0; update < updates; ++update) {
        /* Values that move, as measured ones would. */
        const int outside = 235 - update % 7;
        const int inside = 210 + update % 3;
        const int load = (update * 13) % (LEVELS + 1);
        char count[32];
        snprintf(count, sizeof count, "Update %d of %d", update + 1, updates);
        if (showTemperature(lcd, 0, "Outside", outside) != 0 || showTemperature(lcd, 1, "Inside", inside) != 0 ||
            showLoad(lcd, load) != 0 || LCDWrite(lcd, 0, 3, count) != 0) {
            fprintf(stderr, "status_20x4: %s\n", getLastError());
        }
        pause_ms(100);
    }
    puts("done");
    LCDClose(lcd);
    return 0;
}
