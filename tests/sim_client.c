/* SPDX-License-Identifier: MIT */
/* A small program of the tests' own for boardsim: writes both displays,
 * echoes key changes, and exits with status 7 on the fifth key.
 * With "--violate" it breaks the display protocol on purpose and exits 0.
 * With "write MS PERIOD" it writes a counter to both lines of the plain
 * display every PERIOD ms for MS ms, and with "poll MS" it polls the keys
 * of the display with keys for MS ms (a page and a counter written every
 * 100 ms): each prints how many of its calls failed. With "edges" it
 * makes the reads and writes the kernel refuses before a driver sees them,
 * and those of no bytes, on a bus and on the sensor driver, and prints what
 * each returned. With "open keys|plain N" it opens that display at interface
 * N as buttonmenu or bannerdemo would and prints what the library recorded;
 * "hold keys|plain N MS" opens it the same way and keeps it MS ms. With
 * "badmemory" it hands the bus and the sensor driver memory the call cannot
 * read or write, and prints the errno of each. */
#include <periph.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static void pause_ms(long ms) {
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&wait, NULL);
}

static int violate(void) {
    /* RS rises in the same port write as E falls: no hold time, so which
     * register the nibble goes to is a toss-up. */
    unsigned char bytes[] = {0xFB, 0x08, 0x0C, 0x09};
    int fd = open("/dev/i2c-3", O_RDWR);
    if (fd < 0 || ioctl(fd, I2C_SLAVE, 0x27) < 0 || write(fd, bytes, sizeof bytes) != (ssize_t)sizeof bytes) {
        puts("raw write failed");
        return 1;
    }
    close(fd);
    return 0;
}

static long elapsed_ms(const struct timespec *start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start->tv_sec) * 1000L + (now.tv_nsec - start->tv_nsec) / 1000000L;
}

static int write_plain(long ms, long period) {
    int plain = LCD1602Init(3);
    if (plain < 0) {
        printf("display: %s\n", getLastError());
        return 1;
    }
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int writes = 0, failed = 0;
    for (long t = 0; t < ms; t = elapsed_ms(&start)) {
        char line[17];
        snprintf(line, sizeof line, "count %d", writes);
        failed += LCD1602DispLines(plain, "periodic", line) != 0;
        ++writes;
        pause_ms(period);
    }
    printf("writes %d failed %d\n", writes, failed);
    return 0;
}

static int poll_keys(long ms) {
    int keys = LCD1602KeyInit(0);
    if (keys < 0) {
        printf("display: %s\n", getLastError());
        return 1;
    }
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int reads = 0, failed = 0;
    long next_write = 0;
    for (long t = 0; t < ms; t = elapsed_ms(&start)) {
        if (t >= next_write) {
            char line[24];
            snprintf(line, sizeof line, "%ld", t / 100);
            LCD1602KeyDispStr(keys, 0, 0, "#Default");
            LCD1602KeyDispStr(keys, 0, 1, line);
            next_write = t + 100;
        }
        failed += LCD1602GetKey(keys) < 0;
        ++reads;
    }
    printf("key reads %d failed %d\n", reads, failed);
    return 0;
}

static int edges(void) {
    const char *const devices[] = {"/dev/i2c-3", "/dev/sensor"};
    for (int i = 0; i < 2; ++i) {
        int fd = openHW(devices[i], O_RDWR);
        if (fd < 0 || (i == 0 && ioctl(fd, I2C_SLAVE, 0x27) < 0)) {
            printf("%s: %s\n", devices[i], getLastError());
            return 1;
        }
        char buffer[4] = {0};
        printf("%s read -1: %d %s\n", devices[i], readHW(fd, buffer, -1), getLastError());
        printf("%s write -1: %d %s\n", devices[i], writeHW(fd, buffer, -1), getLastError());
        printf("%s read 0: %d\n", devices[i], (int)read(fd, buffer, 0));
        printf("%s write of no data: %d %s\n", devices[i], writeHW(fd, NULL, 2), getLastError());
        closeHW(fd);
    }
    return 0;
}

static void report(const char *what, int result) {
    printf("%s: %d %d\n", what, result, result < 0 ? errno : 0);
}

static int bad_memory(void) {
    static const unsigned char read_only[16] = {1};
    /* A page the program may not touch. */
    void *const unmapped = mmap(NULL, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    unsigned char buffer[8] = {0};
    const int bus = open("/dev/i2c-3", O_RDWR);
    const int sensor = open("/dev/sensor", O_RDWR);
    if (bus < 0 || sensor < 0 || ioctl(bus, I2C_SLAVE, 0x27) < 0) {
        puts("cannot open");
        return 1;
    }
    struct i2c_msg message = {0x27, 0, 1, buffer};
    struct i2c_rdwr_ioctl_data rdwr = {&message, 1};
    report("rdwr argument", ioctl(bus, I2C_RDWR, unmapped));
    rdwr.msgs = unmapped;
    report("rdwr messages", ioctl(bus, I2C_RDWR, &rdwr));
    rdwr.msgs = &message;
    message.buf = unmapped;
    report("rdwr write buffer", ioctl(bus, I2C_RDWR, &rdwr));
    message.flags = I2C_M_RD;
    report("rdwr read buffer", ioctl(bus, I2C_RDWR, &rdwr));
    message.buf = (unsigned char *)read_only;
    report("rdwr read into read-only memory", ioctl(bus, I2C_RDWR, &rdwr));
    report("smbus argument", ioctl(bus, I2C_SMBUS, unmapped));
    struct i2c_smbus_ioctl_data smbus = {I2C_SMBUS_WRITE, 0, I2C_SMBUS_BYTE_DATA, unmapped};
    report("smbus write data", ioctl(bus, I2C_SMBUS, &smbus));
    smbus.read_write = I2C_SMBUS_READ;
    smbus.data = (union i2c_smbus_data *)read_only;
    report("smbus read into read-only memory", ioctl(bus, I2C_SMBUS, &smbus));
    report("funcs result", ioctl(bus, I2C_FUNCS, unmapped));
    report("funcs into read-only memory", ioctl(bus, I2C_FUNCS, read_only));
    report("read buffer", (int)read(bus, unmapped, 1));
    report("read into read-only memory", (int)read(bus, (void *)read_only, 1));
    report("write buffer", (int)write(bus, unmapped, 1));
    report("sensor add record", ioctl(sensor, 0, unmapped));
    report("sensor read buffer", (int)read(sensor, unmapped, 8));
    report("still answers", ioctl(bus, I2C_FUNCS, buffer) < 0 ? -1 : 0);
    close(bus);
    close(sensor);
    return 0;
}

/* Opens each display described and fills every line with text that differs
 * in every line and column ('A' + (7 * line + column) % 26), as the device
 * tests' pattern, then closes it. */
static int fill(int count, char **descriptions) {
    for (int i = 0; i < count; ++i) {
        char full[64];
        int columns = 0, lines = 0;
        const int lcd = LCDOpen(descriptions[i]);
        /* BUS:ADDRESS:BACKPACK:COLUMNSxLINES:... */
        const char *geometry = full;
        if (lcd >= 0 && LCDDescribe(lcd, full, sizeof full) == 0) {
            for (int part = 0; part < 3 && geometry != NULL; ++part) {
                geometry = strchr(geometry, ':');
                geometry = geometry != NULL ? geometry + 1 : NULL;
            }
        }
        if (lcd < 0 || geometry == NULL || sscanf(geometry, "%dx%d", &columns, &lines) != 2) {
            printf("fill %s: %s\n", descriptions[i], getLastError());
            return 1;
        }
        for (int line = 0; line < lines; ++line) {
            char text[41];
            for (int column = 0; column < columns && column < 40; ++column) {
                text[column] = (char)('A' + (line * 7 + column) % 26);
            }
            text[columns < 40 ? columns : 40] = '\0';
            if (LCDWrite(lcd, 0, line, text) != 0) {
                printf("fill %s: %s\n", descriptions[i], getLastError());
                return 1;
            }
        }
        printf("filled %s\n", full);
        LCDClose(lcd);
    }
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
    if (argc == 4 && strcmp(argv[1], "write") == 0) {
        return write_plain(atol(argv[2]), atol(argv[3]));
    }
    if (argc == 2 && strcmp(argv[1], "badmemory") == 0) {
        return bad_memory();
    }
    if (argc == 2 && strcmp(argv[1], "edges") == 0) {
        return edges();
    }
    if (argc == 3 && strcmp(argv[1], "poll") == 0) {
        return poll_keys(atol(argv[2]));
    }
    if (argc >= 3 && strcmp(argv[1], "fill") == 0) {
        return fill(argc - 2, argv + 2);
    }
    if ((argc == 4 && strcmp(argv[1], "open") == 0) || (argc == 5 && strcmp(argv[1], "hold") == 0)) {
        const int number = atoi(argv[3]);
        const int handle = strcmp(argv[2], "keys") == 0 ? LCD1602KeyInit(number) : LCD1602Init(number);
        printf("%s %s %d: %s\n", argv[1], argv[2], number, handle < 0 ? getLastError() : "opened");
        if (argc == 5 && handle >= 0) {
            pause_ms(atol(argv[4]));
        }
        return handle < 0;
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
