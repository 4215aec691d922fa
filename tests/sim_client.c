/* SPDX-License-Identifier: MIT */
/* A small program of the tests' own for boardsim: writes both displays,
 * echoes key changes, and exits with status 7 on the fifth key.
 * With "--violate" it breaks the display protocol on purpose and exits 0. */
#include <periph.h>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static void pause_ms(long ms) {
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&wait, NULL);
}

static int violate(void) {
    /* RS rises in the same port write as E: no set-up time. */
    unsigned char bytes[] = {0xFB, 0x08, 0x0D, 0x09};
    int fd = open("/dev/i2c-3", O_RDWR);
    if (fd < 0 || ioctl(fd, I2C_SLAVE, 0x27) < 0 || write(fd, bytes, sizeof bytes) != (ssize_t)sizeof bytes) {
        puts("raw write failed");
        return 1;
    }
    close(fd);
    return 0;
}

int main(int argc, char **argv) {
    struct stat bed;
    const char *dir = getenv("UMOCKDEV_DIR");
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("pid %d\n", (int)getpid());
    if (dir != NULL && stat(dir, &bed) == 0) {
        printf("testbed mode %o\n", (unsigned)(bed.st_mode & 0777));
    }
    if (boardInit() < 0) {
        printf("board: %s\n", getLastError());
        return 1;
    }
    printf("pin 11 is GPIO %d\n", pintoGPIO(11));
    if (argc == 2 && argv[1][0] == '-') {
        return violate();
    }
    int keys = LCD1602KeyInit(0);
    int plain = LCD1602Init(3);
    if (keys < 0 || plain < 0) {
        printf("display: %s\n", getLastError());
        return 1;
    }
    LCD1602DispLines(plain, "plain line 0", "plain line 1");
    LCD1602DeInit(plain);
    LCD1602KeyClear(keys);
    LCD1602KeyDispStr(keys, 0, 0, "hello");
    LCD1602KeyDispStr(keys, 0, 1, "world");
    puts("ready");
    int previous = 31;
    for (;;) {
        int value = LCD1602GetKey(keys);
        if (value < 0) {
            pause_ms(20);
            continue;
        }
        if (value != previous) {
            char text[17];
            snprintf(text, sizeof text, "key %-12d", value);
            printf("key %d\n", value);
            LCD1602KeyDispStr(keys, 0, 1, text);
            previous = value;
            if (value == 15) {
                return 7;
            }
        }
        pause_ms(5);
    }
}
