/* SPDX-License-Identifier: MIT */
/* buttonmenu: a resident menu on the 16x2 display with five keys. The
 * default page shows the time; F1 to F4 show their pages (F1 the board's
 * IPv4 address) and the fifth key goes back. Usage: buttonmenu [interface number] */
#include <periph.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "interface_number.h"

enum {
    KEY_MASK = 0x1F,
    KEY_F1 = 30,
    KEY_F2 = 29,
    KEY_F3 = 27,
    KEY_F4 = 23,
    KEY_FIFTH = 15,
    PAGE_PAUSE_US = 1000,
    TIME_TEXT_SIZE = 32,
    CTIME_CLOCK_OFFSET = 11, /* "Www Mmm dd hh:mm:ss yyyy\n" */
    CLOCK_LENGTH = 8,
};

/* Shows the IPv4 address of interface `name` on line 1; 0 on success. */
static int showIP(int lcd, const char *name) {
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        puts("socket error");
        return -1;
    }
    struct ifreq request;
    memset(&request, 0, sizeof request);
    strncpy(request.ifr_name, name, sizeof request.ifr_name - 1);
    int result = -1;
    if (ioctl(sock, SIOCGIFADDR, &request) >= 0) {
        const struct sockaddr_in *address = (const struct sockaddr_in *)(const void *)&request.ifr_addr;
        LCD1602KeyDispStr(lcd, 0, 1, inet_ntoa(address->sin_addr));
        result = 0;
    }
    close(sock);
    return result;
}

static void showAddress(int lcd) {
    static const char *const interfaces[] = {"eth0", "wlan0", "usb0", "lo"};
    for (size_t i = 0; i < sizeof interfaces / sizeof interfaces[0]; ++i) {
        if (showIP(lcd, interfaces[i]) == 0) {
            break;
        }
    }
}

/* The pages of the keys F1 to F4. F1's second line is the address lookup. */
static const struct Page {
    int key;
    const char *title;
    const char *text;
} pages[] = {
    {KEY_F1, "#F1-IP address", NULL},
    {KEY_F2, "#F2-Your favor", "Come add it"},
    {KEY_F3, "#F3-Your idea", "Come show it"},
    {KEY_F4, "#F4-About", "by Kestrelwick"},
};

static const struct Page *pageOf(int key) {
    for (size_t i = 0; i < sizeof pages / sizeof pages[0]; ++i) {
        if (pages[i].key == key) {
            return &pages[i];
        }
    }
    return NULL;
}

static void showPage(int lcd, const struct Page *page) {
    LCD1602KeyClear(lcd);
    LCD1602KeyDispStr(lcd, 0, 0, page->title);
    if (page->text != NULL) {
        LCD1602KeyDispStr(lcd, 0, 1, page->text);
    } else {
        showAddress(lcd);
    }
}

int main(int argc, char **argv) {
    /* One line per event, also when the output is a pipe. */
    setvbuf(stdout, NULL, _IOLBF, 0);
    int interface = 0;
    if (boardInit() < 0) {
        puts("Fail to init board");
        return -1;
    }
    if (argc == 2) {
        interface = interfaceNumber(argv[1]);
    }
    const int lcd = LCD1602KeyInit(interface);
    if (lcd == -1) {
        puts("Fail to init LCD1602");
        return -1;
    }
    LCD1602KeyClear(lcd);
    puts("waiting key press...");

    int previousKey = -1;
    int onDefaultPage = 1;
    int redraw = 1;
    char timeText[TIME_TEXT_SIZE] = {0};
    time_t previousSecond = (time_t)-1;
    char previousTime[TIME_TEXT_SIZE] = {0};
    for (;;) {
        const int key = LCD1602GetKey(lcd) & KEY_MASK;
        if (key != previousKey) {
            previousKey = key;
        } else if (onDefaultPage != 1) {
            usleep(PAGE_PAUSE_US);
            continue;
        }
        const struct Page *page = pageOf(key);
        if (page != NULL) {
            onDefaultPage = 0;
            showPage(lcd, page);
        } else if (key == KEY_FIFTH) {
            onDefaultPage = 1;
        }
        if (onDefaultPage != 1) {
            redraw = 1;
            usleep(PAGE_PAUSE_US);
            continue;
        }
        /* The clock text changes only with the second: ctime, which looks
         * at the time zone's file each time, is called once a second. */
        const time_t now = time(NULL);
        if (now != previousSecond) {
            previousSecond = now;
            memset(timeText, 0, sizeof timeText);
            const char *calendar = ctime(&now);
            if (calendar != NULL) { /* NULL only for a year ctime cannot print */
                memcpy(timeText, calendar + CTIME_CLOCK_OFFSET, CLOCK_LENGTH);
            }
        }
        /* The clear takes the clock with it: a page redrawn within the
         * second it was left gets its clock back at once, not a second on. */
        if (redraw) {
            LCD1602KeyClear(lcd);
            LCD1602KeyDispStr(lcd, 0, 0, "#Default");
        }
        const int newSecond = strcmp(timeText, previousTime) != 0;
        if (newSecond) {
            printf("time:%s\n", timeText);
        }
        if (newSecond || redraw) {
            LCD1602KeyDispStr(lcd, 0, 1, timeText);
        }
        redraw = 0;
        memset(previousTime, 0, sizeof previousTime);
        memcpy(previousTime, timeText, sizeof previousTime);
    }
}
