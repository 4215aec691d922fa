/* SPDX-License-Identifier: MIT */
/* The sensor driver's contract, one table of cases for the driver and for
 * boardsim's model of it: run in the virtual machines of scripts/kernel-test
 * (the real driver, and a test GPIO chip as a Pi's header chip whose
 * levels are set through debugfs) and under boardsim (the model, on the
 * virtual board's chip, whose levels are set with the model's own request).
 * Only what needs the real kernel runs in the virtual machines alone: a
 * consumer other than the driver (GPIO sysfs), a chip that cannot set a
 * bias, and the latency figures. Prints a line per case and "N passed, N
 * failed" last; with an argument, also the latency figures of N level
 * changes. */
#include <periph.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int passed, failed;

static void check(int ok, const char *what) {
    printf("%s - %s\n", ok ? "ok" : "FAILED", what);
    ok ? ++passed : ++failed;
}

static const char *kLevels = "/sys/kernel/debug/periph-test-gpio/levels";
/* Under boardsim: the model's own request that sets a line (its GPIO number
 * times 4, plus 0 or 1 for a level, 2 for nothing driving it). */
enum { kModelSetLevel = 0x53494D02 };
static int guest, base;

static void set_line(int line, int state) {
    static int levels = -1;
    if (levels < 0 && (levels = guest ? open(kLevels, O_WRONLY | O_CLOEXEC) : open("/dev/sensor", O_RDONLY)) < 0) {
        perror(guest ? kLevels : "/dev/sensor");
        exit(2);
    }
    if (!guest) {
        if (ioctl(levels, kModelSetLevel, (unsigned long)((base + line) * 4 + state)) != 0) {
            perror("the model's set-level request");
            exit(2);
        }
        return;
    }
    char text[32];
    const int length = state == 2 ? snprintf(text, sizeof text, "%d -\n", line)
                                  : snprintf(text, sizeof text, "%d %d\n", line, state);
    if (write(levels, text, (size_t)length) != length) {
        perror(kLevels);
        exit(2);
    }
}

/* The test chip's levels file, kept open: a change costs one write(). */
static void set_level(int line, int level) { set_line(line, level); }

/* Nothing drives `line`: it reads as its bias. */
static void set_undriven(int line) { set_line(line, 2); }

/* The header chip's base, from sysfs, found by its label: the test chip's
 * in the virtual machine, the virtual board's under boardsim. */
static int chip_base(void) {
    DIR *dir = opendir("/sys/class/gpio");
    struct dirent *entry;
    int base = -1;
    while (dir != NULL && (entry = readdir(dir)) != NULL) {
        char path[300], label[64] = "";
        snprintf(path, sizeof path, "/sys/class/gpio/%s/label", entry->d_name);
        FILE *file = fopen(path, "r");
        if (file == NULL) {
            continue;
        }
        if (fgets(label, sizeof label, file) != NULL &&
            (strcmp(label, "pinctrl-bcm2835\n") == 0 || strcmp(label, "pinctrl-bcm2711\n") == 0 ||
             strcmp(label, "pinctrl-rp1\n") == 0 || strcmp(label, "periph-virtual-gpio\n") == 0)) {
            snprintf(path, sizeof path, "/sys/class/gpio/%s/base", entry->d_name);
            FILE *basefile = fopen(path, "r");
            if (basefile != NULL && fscanf(basefile, "%d", &base) != 1) {
                base = -1;
            }
            if (basefile != NULL) {
                fclose(basefile);
            }
        }
        fclose(file);
    }
    if (dir != NULL) {
        closedir(dir);
    }
    return base;
}

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int add(int fd, int gpio, unsigned param) {
    SensorDesc desc = {gpio, param};
    return ioctl(fd, SENSOR_CMD_ADD, &desc) == 0 ? 0 : errno;
}

/* The level of the first sensor, or -1. */
static int level_of_first(int fd) {
    int32_t record[2];
    return read(fd, record, sizeof record) == (ssize_t)sizeof record ? record[1] : -1;
}

static int records(int fd) {
    int32_t buffer[64][2];
    int got = (int)read(fd, buffer, sizeof buffer);
    return got < 0 ? -errno : got / 8;
}

static int compare_doubles(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

/* Levels set from outside, a second open file, a killed client; and, in
 * the virtual machine only, another consumer, a chip without bias, and the
 * figures. */
static void more_cases(int changes_to_time) {
    int fd = open("/dev/sensor", O_RDONLY);
    double before;
    add(fd, base + 5, 0);
    /* Another opener has a set of its own; lines stay exclusive. */
    int other = open("/dev/sensor", O_RDONLY);
    check(other >= 0 && add(other, base + 5, 0) == EBUSY && add(other, base + 7, 0) == 0,
          "a second opener: its own set, and a line the first holds is EBUSY");
    close(other);
    close(fd);
    fd = open("/dev/sensor", O_RDONLY);
    check(add(fd, base + 5, 0) == 0 && add(fd, base + 7, 0) == 0, "closing freed every line");
    close(fd);

    /* A client killed while it holds lines and interrupts (the model hears
     * of its end only a little later: in the virtual machine only). */
    pid_t child = guest ? fork() : -1;
    if (child == 0) {
        int held = open("/dev/sensor", O_RDONLY);
        add(held, base + 20, 0);
        ioctl(held, SENSOR_CMD_START, 0UL);
        pause();
        _exit(0);
    }
    if (child > 0) {
        usleep(200000);
        kill(child, SIGKILL);
        waitpid(child, NULL, 0);
        fd = open("/dev/sensor", O_RDONLY);
        check(add(fd, base + 20, 0) == 0, "a killed client's line can be requested again");
        close(fd);
    }

    /* A line a user holds through GPIO sysfs. */
    FILE *export = guest ? fopen("/sys/class/gpio/export", "w") : NULL;
    if (export != NULL) {
        fprintf(export, "%d\n", base + 8);
        fclose(export);
        fd = open("/dev/sensor", O_RDONLY);
        check(add(fd, base + 8, 0) == EBUSY, "a line another consumer (sysfs) holds: EBUSY");
        close(fd);
    }

    /* Bias: an open button (a line nothing drives) reads as its pull. */
    set_undriven(45);
    const unsigned pulls[2] = {SENSOR_PULL_UP, SENSOR_PULL_DOWN};
    int pulled[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        fd = open("/dev/sensor", O_RDONLY);
        if (add(fd, base + 45, pulls[i]) == 0 && ioctl(fd, SENSOR_CMD_START, 0UL) == 0) {
            pulled[i] = level_of_first(fd);
        }
        close(fd);
    }
    check(pulled[0] == 1 && pulled[1] == 0, "bias: an undriven line reads 1 pulled up, 0 pulled down");
    if (guest) {
        fd = open("/dev/sensor", O_RDONLY);
        check(add(fd, base + 52, SENSOR_PULL_UP) == EOPNOTSUPP && add(fd, base + 52, 0) == 0,
              "bias on a line whose chip cannot set it: EOPNOTSUPP, and the line is not held");
        close(fd);
    }

    /* Debounce: a burst within the debounce time is one change. */
    set_level(30, 0);
    fd = open("/dev/sensor", O_RDONLY | O_NONBLOCK);
    add(fd, base + 30, 20);
    ioctl(fd, SENSOR_CMD_START, 0UL);
    records(fd);
    for (int edge = 0; edge < 5; ++edge) {
        set_level(30, edge % 2 == 0);
        usleep(1000);
    }
    int changes = 0;
    while (selectHW(fd, 0, 100000) == 1 && changes < 10) {
        ++changes;
        records(fd);
    }
    int32_t debounced[1][2] = {{0}};
    check(changes == 1 && read(fd, debounced, 8) == 8 && debounced[0][1] == 1,
          "debounce 20 ms: a burst of five edges is one change, to the level after it");
    close(fd);

    /* Latency over many changes, for the README's figures. */
    if (guest && changes_to_time > 0) {
        const int count = changes_to_time;
        double *latencies = calloc((size_t)count, sizeof *latencies);
        struct rusage start_usage, end_usage;
        fd = open("/dev/sensor", O_RDONLY);
        add(fd, base + 40, 0);
        ioctl(fd, SENSOR_CMD_START, 0UL);
        records(fd);
        for (int i = 0; i < count; ++i) {
            before = now_ms();
            set_level(40, (i + 1) % 2);
            selectHW(fd, 1, 0);
            latencies[i] = now_ms() - before;
            records(fd);
        }
        qsort(latencies, (size_t)count, sizeof *latencies, compare_doubles);
        printf("latency over %d changes: median %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n", count,
               latencies[count / 2], latencies[count * 9 / 10], latencies[count * 99 / 100], latencies[count - 1]);
        getrusage(RUSAGE_SELF, &start_usage);
        check(selectHW(fd, 2, 0) == 0, "2 s with no change: selectHW sleeps");
        getrusage(RUSAGE_SELF, &end_usage);
        const long long cpu = (long long)(end_usage.ru_utime.tv_sec - start_usage.ru_utime.tv_sec) * 1000000 +
                              (end_usage.ru_utime.tv_usec - start_usage.ru_utime.tv_usec) +
                              (long long)(end_usage.ru_stime.tv_sec - start_usage.ru_stime.tv_sec) * 1000000 +
                              (end_usage.ru_stime.tv_usec - start_usage.ru_stime.tv_usec);
        printf("cpu while waiting 2 s: %lld us\n", cpu);
        close(fd);
        free(latencies);
    }
}

int main(int argc, char **argv) {
    setvbuf(stdout, NULL, _IOLBF, 0);
    guest = access(kLevels, W_OK) == 0; /* the real driver and the test chip */
    base = chip_base();
    check(base >= 0, "the header chip is in GPIO sysfs");
    check(boardInit() == 0, "boardInit identifies the board from the device tree");
    check(pintoGPIO(11) == base + 17 && pintoGPIO(13) == base + 27 && pintoGPIO(1) == -1,
          "pintoGPIO: pins 11 and 13 are lines 17 and 27 of the header chip");

    /* The library's own path: the contract's calls. */
    set_level(17, 0);
    set_level(27, 1);
    SensorDesc sensors[2] = {{11, 0}, {13, 0}};
    int fd = sensorInit(sensors, 2);
    check(fd >= 0 && sensors[0].pin == base + 17 && sensors[1].pin == base + 27,
          "sensorInit registers pins 11 and 13 as their GPIO numbers and starts");
    int32_t levels[2][2] = {{0}};
    check(sensorRead(fd, levels, sizeof levels) == 16 && levels[0][0] == base + 17 && levels[1][0] == base + 27 &&
              levels[0][1] == 0 && levels[1][1] == 1,
          "sensorRead: GPIO and level per sensor, in registration order");
    {
        check(selectHW(fd, 0, 100000) == 0, "selectHW times out when no level changed since the read");
        double before = now_ms();
        set_level(17, 1);
        int ready = selectHW(fd, 1, 0);
        double waited = now_ms() - before;
        /* Woken by the change, not by its 1 s timeout (how soon is a figure
         * of its own, below: an emulated guest on a busy machine is slow). */
        check(ready == 1 && waited < 500.0, "selectHW wakes on a change, long before its timeout");
        check(sensorRead(fd, levels, sizeof levels) == 16 && levels[0][1] == 1, "the read shows the new level");
    }
    check(sensorRead(fd, levels, 4) == 0 && sensorRead(fd, levels, 0) == 0,
          "a read smaller than one record returns 0");
    check(sensorRead(fd, levels, 8) == 8, "whole records only");
    check(sensorDeinit(fd) == 0, "sensorDeinit stops, deletes 2 and 1, and closes");

    /* Requests with bad arguments, on a set of one sensor. */
    fd = open("/dev/sensor", O_RDONLY);
    check(add(fd, base + 5, 0) == 0, "add a line");
    check(add(fd, 100000, 0) == EINVAL, "add a number that is no GPIO: EINVAL");
    check(add(fd, -1, 0) == EINVAL, "add -1: EINVAL");
    check(add(fd, base + 5, 0) == EBUSY, "add a line already taken: EBUSY");
    check(add(fd, base + 6, 0x40000) == EINVAL, "add with unknown param bits: EINVAL");
    check(add(fd, base + 6, SENSOR_PULL_UP | SENSOR_PULL_DOWN) == EINVAL, "add with both pulls at once: EINVAL");
    {
        check(ioctl(fd, SENSOR_CMD_ADD, NULL) == -1 && errno == EFAULT, "add from a null address: EFAULT");
        void *unmapped = mmap(NULL, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        check(ioctl(fd, SENSOR_CMD_ADD, unmapped) == -1 && errno == EFAULT, "add from an unmapped address: EFAULT");
    }
    check(ioctl(fd, SENSOR_CMD_DEL, 0UL) == -1 && errno == EINVAL, "delete 0: EINVAL");
    check(ioctl(fd, SENSOR_CMD_DEL, 2UL) == -1 && errno == EINVAL, "delete past the last: EINVAL");
    /* (2 would be FIGETBSZ, which the kernel answers for any file.) */
    check(ioctl(fd, 3, 0UL) == -1 && errno == ENOTTY, "an unknown request: ENOTTY");
    check(records(fd) == 0, "nothing to read before start");
    check(ioctl(fd, SENSOR_CMD_START, 0UL) == 0 && ioctl(fd, SENSOR_CMD_START, 0UL) == 0 && records(fd) == 1,
          "start, twice, and one sensor: the failures registered nothing");
    check(ioctl(fd, SENSOR_CMD_STOP, 0UL) == 0 && ioctl(fd, SENSOR_CMD_STOP, 0UL) == 0 && records(fd) == 0,
          "stop, twice");
    int added = 1, error = 0;
    while (added < 40 && (error = add(fd, base + 10 + added, 0)) == 0) {
        ++added;
    }
    check(added == 32 && error == ENOSPC, "the 33rd sensor: ENOSPC");
    check(ioctl(fd, SENSOR_CMD_DEL, 32UL) == 0 && ioctl(fd, SENSOR_CMD_DEL, 1UL) == 0 && add(fd, base + 5, 0) == 0,
          "delete frees the line: it can be added again");

    close(fd);

    more_cases(argc > 1 ? atoi(argv[1]) : 0);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
