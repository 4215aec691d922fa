/* SPDX-License-Identifier: MIT */
/* The start of the initialisation by instruction as a streaming driver sends
 * it to a PCF8574 backpack: each nibble one transaction (E rising with the
 * data, then E falling), the datasheet's waits between them. With
 * "--skip-second-wait" it leaves out the 100 us after the second function
 * set, as a faulty library would. Exits 0 when every transfer went through. */
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

enum { RS = 0x01, E = 0x04, BACKLIGHT = 0x08 };

static int fd;

static void wait_us(long us) {
    struct timespec wait = {0, us * 1000L};
    nanosleep(&wait, NULL);
}

static int nibble(unsigned char value) {
    const unsigned char bytes[2] = {(unsigned char)(value << 4 | BACKLIGHT | E), (unsigned char)(value << 4 | BACKLIGHT)};
    return write(fd, bytes, sizeof bytes) == (ssize_t)sizeof bytes ? 0 : -1;
}

int main(int argc, char **argv) {
    const int skip = argc > 1 && strcmp(argv[1], "--skip-second-wait") == 0;
    const unsigned char idle = BACKLIGHT;
    fd = open("/dev/i2c-3", O_RDWR | O_CLOEXEC);
    if (fd < 0 || ioctl(fd, I2C_SLAVE, 0x27) < 0 || write(fd, &idle, 1) != 1) {
        perror("raw_init");
        return 1;
    }
    if (nibble(0x3) != 0) {
        return 1;
    }
    wait_us(4500); /* more than 4.1 ms */
    if (nibble(0x3) != 0) {
        return 1;
    }
    if (!skip) {
        wait_us(150); /* more than 100 us */
    }
    if (nibble(0x3) != 0 || nibble(0x2) != 0) {
        return 1;
    }
    close(fd);
    puts("sent");
    return 0;
}
