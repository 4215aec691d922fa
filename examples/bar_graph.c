/* SPDX-License-Identifier: MIT */
/* bar_graph: a level that rises and falls as a bar across line 1 of the
 * plain display, drawn with five custom characters (one to five columns of
 * dots lit), so the bar moves a column at a time: 80 steps over 16 cells.
 * At the end the backlight blinks twice and the bar stays at half.
 *
 *   usage: bar_graph [BUS [SWEEPS]]      (default: bus 3, 2 sweeps)
 *
 * Build: cc -std=c99 -pedantic bar_graph.c $(pkg-config --cflags --libs periph)
 *
 * Custom characters: LCD1602DefineChar(handle, slot, rows) defines slot 0..7;
 * text shows slot n as the byte 0x08 + n. */
/* nanosleep is POSIX, beyond C99. */
#define _POSIX_C_SOURCE 200809L

#include <periph.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { COLUMNS = 16, DOTS = 5, STEPS = COLUMNS * DOTS };

static void pause_ms(long ms) {
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&wait, NULL);
}

/* Slot k - 1 lights the k leftmost columns of a cell, on every row. */
static int defineBars(int handle) {
    for (int lit = 1; lit <= DOTS; ++lit) {
        unsigned char rows[8];
        memset(rows, (0x1F << (DOTS - lit)) & 0x1F, sizeof rows);
        if (LCD1602DefineChar(handle, lit - 1, rows) != 0) {
            return -1;
        }
    }
    return 0;
}

static void drawLevel(int handle, int level) {
    char title[COLUMNS + 1];
    char bar[COLUMNS + 1];
    snprintf(title, sizeof title, "level %3d%%", level * 100 / STEPS);
    for (int cell = 0; cell < COLUMNS; ++cell) {
        const int lit = level - cell * DOTS;
        bar[cell] = lit <= 0 ? ' ' : (char)(0x08 + (lit >= DOTS ? DOTS : lit) - 1);
    }
    bar[COLUMNS] = '\0';
    if (LCD1602DispLines(handle, title, bar) != 0) {
        fprintf(stderr, "bar_graph: %s\n", getLastError());
    }
}

int main(int argc, char **argv) {
    const int bus = argc > 1 ? atoi(argv[1]) : 3;
    const int sweeps = argc > 2 ? atoi(argv[2]) : 2;
    if (boardInit() < 0) {
        fprintf(stderr, "bar_graph: %s\n", getLastError());
        return 1;
    }
    const int handle = LCD1602Init(bus);
    if (handle < 0 || defineBars(handle) != 0) {
        fprintf(stderr, "bar_graph: %s\n", getLastError());
        return 1;
    }
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        for (int step = 0; step < 2 * STEPS; ++step) {
            drawLevel(handle, step < STEPS ? step + 1 : 2 * STEPS - step - 1);
            pause_ms(20);
        }
    }
    drawLevel(handle, STEPS / 2);
    for (int blink = 0; blink < 4; ++blink) {
        LCD1602SetBacklight(handle, blink % 2);
        pause_ms(150);
    }
    puts("done");
    LCD1602DeInit(handle);
    return 0;
}
