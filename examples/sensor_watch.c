/* SPDX-License-Identifier: MIT */
/* sensor_watch: registers two sensors wired to connector pins 11 and 13 with
 * the sensor driver and prints their levels whenever they change.
 *
 *   usage: sensor_watch [SECONDS]      (default 5)
 *
 * Build: cc -std=c99 -pedantic sensor_watch.c $(pkg-config --cflags --libs periph)
 *
 * The records read from the driver are taken as the board simulator's driver
 * model delivers them (see sensorRead in periph.h): for each sensor its GPIO
 * number and its level, two 32-bit integers. */
/* nanosleep is POSIX, beyond C99. */
#define _POSIX_C_SOURCE 200809L

#include <periph.h>

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { SENSORS = 2, POLLS_PER_SECOND = 10 };

int main(int argc, char **argv) {
    const int seconds = argc > 1 ? atoi(argv[1]) : 5;
    if (boardInit() < 0) {
        fprintf(stderr, "sensor_watch: %s\n", getLastError());
        return 1;
    }
    SensorDesc sensors[SENSORS] = {{11, 0}, {13, 0}};
    const int fd = sensorInit(sensors, SENSORS);
    if (fd < 0) {
        fprintf(stderr, "sensor_watch: %s\n", getLastError()[0] ? getLastError() : "a pin has no GPIO");
        /* The sensors registered before the failure are still counted, and
         * the driver still has them: remove them through a new descriptor. */
        const int cleanup = openHW("/dev/sensor", O_RDONLY);
        if (cleanup >= 0) {
            sensorDeinit(cleanup);
        }
        return 1;
    }
    printf("watching GPIO %d (pin 11) and GPIO %d (pin 13)\n", (int)sensors[0].pin, (int)sensors[1].pin);
    fflush(stdout);

    int32_t levels[SENSORS] = {-1, -1};
    const struct timespec pause = {0, 1000000000L / POLLS_PER_SECOND};
    for (int poll = 0; poll < seconds * POLLS_PER_SECOND; ++poll) {
        int32_t records[SENSORS][2];
        const int got = sensorRead(fd, records, (int)sizeof records);
        if (got < 0) {
            fprintf(stderr, "sensor_watch: %s\n", getLastError());
            break;
        }
        for (int i = 0; i < got / (int)sizeof records[0] && i < SENSORS; ++i) {
            if (records[i][1] != levels[i]) {
                levels[i] = records[i][1];
                printf("GPIO %d: %d\n", (int)records[i][0], (int)levels[i]);
                fflush(stdout);
            }
        }
        nanosleep(&pause, NULL);
    }
    return sensorDeinit(fd) == 0 ? 0 : 1;
}
