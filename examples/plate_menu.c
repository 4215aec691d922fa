/* SPDX-License-Identifier: MIT */
/* plate_menu: a menu of backlight colours on the RGB/keypad plate. Up and
 * down move through the colours, select lights the one shown, left and
 * right switch the cursor between hidden and blinking. It runs until it is
 * stopped (Ctrl-C, or boardsim's quit).
 *
 *   usage: plate_menu [DESCRIPTION]      (default: "1:auto:plate")
 *
 * Build: cc -std=c99 -pedantic plate_menu.c $(pkg-config --cflags --libs periph) */
/* nanosleep and sigaction are POSIX, beyond C99. */
#define _POSIX_C_SOURCE 200809L

#include <periph.h>

#include <signal.h>
#include <stdio.h>
#include <time.h>

static const struct {
    const char *name;
    int red, green, blue;
} colours[] = {
    {"white", 1, 1, 1}, {"red", 1, 0, 0},     {"green", 0, 1, 0}, {"blue", 0, 0, 1},
    {"yellow", 1, 1, 0}, {"cyan", 0, 1, 1},   {"magenta", 1, 0, 1}, {"off", 0, 0, 0},
};
enum { COLOURS = sizeof colours / sizeof colours[0] };

static volatile sig_atomic_t stopping = 0;
static void stop(int signal) {
    (void)signal;
    stopping = 1;
}

static int show(int lcd, int shown, int lit) {
    char line[17];
    snprintf(line, sizeof line, "%c %-13s", shown == lit ? '*' : ' ', colours[shown].name);
    return LCDWrite(lcd, 0, 0, "Backlight colour") | LCDWrite(lcd, 0, 1, line);
}

int main(int argc, char **argv) {
    const char *description = argc > 1 ? argv[1] : "1:auto:plate";
    struct sigaction action = {0};
    action.sa_handler = stop;
    sigaction(SIGINT, &action, NULL);
    sigaction(SIGTERM, &action, NULL);
    if (boardInit() < 0) {
        fprintf(stderr, "plate_menu: %s\n", getLastError());
        return 1;
    }
    const int lcd = LCDOpen(description);
    if (lcd < 0) {
        fprintf(stderr, "plate_menu: %s\n", getLastError());
        return 1;
    }
    int shown = 0, lit = 0, before = 0, cursor = LCD_CURSOR_HIDDEN;
    show(lcd, shown, lit);
    while (!stopping) {
        const int keys = LCDGetKeys(lcd);
        if (keys < 0) {
            fprintf(stderr, "plate_menu: %s\n", getLastError());
        }
        const int pressed = keys > 0 ? keys & ~before : 0; /* newly pressed */
        before = keys > 0 ? keys : 0;
        if (pressed & (LCD_KEY_UP | LCD_KEY_DOWN)) {
            shown = (shown + (pressed & LCD_KEY_UP ? COLOURS - 1 : 1)) % COLOURS;
            show(lcd, shown, lit);
        }
        if (pressed & LCD_KEY_SELECT) {
            lit = shown;
            LCDSetColor(lcd, colours[lit].red, colours[lit].green, colours[lit].blue);
            show(lcd, shown, lit);
            printf("colour %s\n", colours[lit].name);
            fflush(stdout);
        }
        if (pressed & (LCD_KEY_LEFT | LCD_KEY_RIGHT)) {
            cursor = cursor == LCD_CURSOR_HIDDEN ? LCD_CURSOR_BLINK : LCD_CURSOR_HIDDEN;
            LCDSetCursor(lcd, 2, 1, cursor);
        }
        const struct timespec wait = {0, 20 * 1000000L};
        nanosleep(&wait, NULL);
    }
    LCDClose(lcd);
    return 0;
}
