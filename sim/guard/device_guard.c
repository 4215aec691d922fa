/* SPDX-License-Identifier: MIT */
/* boardsim's guard, preloaded into the program before umockdev's preload
 * library: the read() and write() calls on the emulated /dev/i2c-N and
 * /dev/sensor that umockdev cannot pass on get the kernel's answer here.
 *
 * - A count no buffer can hold ((size_t)-1 from readHW(fd, buf, -1), say):
 *   the kernel refuses it with EFAULT before the driver sees it; umockdev's
 *   server would try to allocate that much and abort.
 * - A null buffer with a count: EFAULT, as the kernel's copy gives.
 * - A count of 0: on i2c-dev a message of no bytes (the SMBus quick
 *   command, sent as that), on the sensor driver 0; umockdev would send an
 *   empty buffer, which its server reports as a GLib-CRITICAL.
 * - A count past what the driver ever moves at once: i2c-dev takes 8192
 *   bytes at most, the sensor driver's read fills at most a page; umockdev
 *   would first allocate the whole count.
 * - Memory the call cannot read or write: a bad buffer, an I2C_RDWR message
 *   array or message buffer, an I2C_SMBUS argument or its data, I2C_FUNCS'
 *   result, the sensor's add record. The kernel's copy fails with EFAULT;
 *   umockdev would take the program down. The memory is tested with
 *   process_vm_readv and process_vm_writev on the program itself, which
 *   fail with EFAULT instead of faulting (a writable buffer is written back
 *   with what it held).
 *
 * - Waiting on /dev/sensor: umockdev serves reads and requests but not
 *   poll, so select, pselect, poll and ppoll on a sensor descriptor would
 *   never wake. Here they, and epoll, answer as the driver's poll does: readable at
 *   start and once a level has changed since the last read, which the
 *   model tells (its own request kSensorReady); the program's other
 *   descriptors are waited on meanwhile in slices of a few milliseconds.
 *   epoll too: the sensor descriptors registered with epoll_ctl are kept
 *   here and answered so by epoll_wait and epoll_pwait.
 *
 * The descriptors are told by the path they were opened with. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <string.h>
#include <time.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* glibc declares read's buffer and poll's array write-only (its access
 * attribute), though the guard tests the buffer's memory and poll reads
 * each entry's descriptor and events. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

enum { kNone, kI2c, kSensor };
enum { kTracked = 4096 };

static _Atomic unsigned char kinds[kTracked];

static int kindOf(const char *path) {
    if (path == NULL) {
        return kNone;
    }
    if (strncmp(path, "/dev/i2c-", 9) == 0) {
        return kI2c;
    }
    return strcmp(path, "/dev/sensor") == 0 ? kSensor : kNone;
}

static int track(int fd, const char *path) {
    if (fd >= 0 && fd < kTracked) {
        atomic_store(&kinds[fd], (unsigned char)kindOf(path));
    }
    return fd;
}

static int tracked(int fd) { return fd >= 0 && fd < kTracked ? atomic_load(&kinds[fd]) : kNone; }

/* The next definition of a call (umockdev's, then the C library's), looked
 * up once: the calls are on the program's fast path. */
#define NEXT(name, type)                                                                  \
    ({                                                                                    \
        static __typeof__(type) next;                                                     \
        __typeof__(type) found = __atomic_load_n(&next, __ATOMIC_ACQUIRE);                \
        if (found == NULL) {                                                              \
            found = (type)dlsym(RTLD_NEXT, name);                                         \
            __atomic_store_n(&next, found, __ATOMIC_RELEASE);                             \
        }                                                                                 \
        found;                                                                            \
    })

static mode_t modeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, unsigned) : 0;
}

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return track(NEXT("open", int (*)(const char *, int, ...))(path, flags, mode), path);
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return track(NEXT("open64", int (*)(const char *, int, ...))(path, flags, mode), path);
}

int openat(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return track(NEXT("openat", int (*)(int, const char *, int, ...))(dir, path, flags, mode), path);
}

int openat64(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return track(NEXT("openat64", int (*)(int, const char *, int, ...))(dir, path, flags, mode), path);
}

int __open_2(const char *path, int flags) { return track(NEXT("__open_2", int (*)(const char *, int))(path, flags), path); }

int __open64_2(const char *path, int flags) {
    return track(NEXT("__open64_2", int (*)(const char *, int))(path, flags), path);
}

/* The model's own request that frees a file's set at once, as the driver's
 * release does (umockdev tells the model of a closed file only later). */
enum { kSensorRelease = 0x53494D03 };

static void unwatchClosed(int fd);

int close(int fd) {
    if (tracked(fd) == kSensor) {
        NEXT("ioctl", int (*)(int, unsigned long, ...))(fd, kSensorRelease, 0UL);
    }
    unwatchClosed(fd);
    if (fd >= 0 && fd < kTracked) {
        atomic_store(&kinds[fd], (unsigned char)kNone);
    }
    return NEXT("close", int (*)(int))(fd);
}

enum { kI2cDevLargest = 8192, kSensorLargest = 4096 };

/* Whether the program may read (or also write) `length` bytes at `memory`. */
static int reachable(const void *memory, size_t length, int writable) {
    char copy[1024];
    for (size_t done = 0; done < length;) {
        const size_t chunk = length - done < sizeof copy ? length - done : sizeof copy;
        struct iovec local = {copy, chunk};
        struct iovec remote = {(char *)memory + done, chunk};
        if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != (ssize_t)chunk) {
            return 0;
        }
        if (writable && process_vm_writev(getpid(), &local, 1, &remote, 1, 0) != (ssize_t)chunk) {
            return 0;
        }
        done += chunk;
    }
    return 1;
}

static int faulted(void) {
    errno = EFAULT;
    return -1;
}

/* The request numbers of the sensor driver that carry an address. */
enum { kSensorAdd = 0 };
enum { kSensorRecord = 8, kRdwrMostMessages = 42, kSmbusData = 34 };

/* Whether an i2c-dev request's memory is all reachable. */
static int i2cRequestReachable(unsigned long request, void *argument) {
    switch (request) {
    case I2C_FUNCS: return reachable(argument, sizeof(unsigned long), 1);
    case I2C_RDWR: {
        struct i2c_rdwr_ioctl_data rdwr;
        if (!reachable(argument, sizeof rdwr, 0)) {
            return 0;
        }
        memcpy(&rdwr, argument, sizeof rdwr);
        if (rdwr.nmsgs > kRdwrMostMessages) {
            return 1; /* the kernel's EINVAL, from umockdev's server */
        }
        if (!reachable(rdwr.msgs, rdwr.nmsgs * sizeof *rdwr.msgs, 0)) {
            return 0;
        }
        for (unsigned i = 0; i < rdwr.nmsgs; ++i) {
            struct i2c_msg message;
            memcpy(&message, &rdwr.msgs[i], sizeof message);
            if (!reachable(message.buf, message.len, (message.flags & I2C_M_RD) != 0)) {
                return 0;
            }
        }
        return 1;
    }
    case I2C_SMBUS: {
        struct i2c_smbus_ioctl_data smbus;
        if (!reachable(argument, sizeof smbus, 0)) {
            return 0;
        }
        memcpy(&smbus, argument, sizeof smbus);
        const int quick = smbus.size == I2C_SMBUS_QUICK;
        const int byteWrite = smbus.size == I2C_SMBUS_BYTE && smbus.read_write == I2C_SMBUS_WRITE;
        return quick || byteWrite || reachable(smbus.data, kSmbusData, smbus.read_write == I2C_SMBUS_READ);
    }
    default: return 1; /* the others carry a number, not an address */
    }
}

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);
    const int kind = tracked(fd);
    if ((kind == kI2c && !i2cRequestReachable(request, argument)) ||
        (kind == kSensor && request == kSensorAdd && !reachable(argument, kSensorRecord, 0))) {
        return faulted();
    }
    return NEXT("ioctl", int (*)(int, unsigned long, ...))(fd, request, argument);
}

/* What the kernel answers before the driver, or -2 to pass the call on
 * with `*count`. */
static ssize_t answered(int fd, int nullBuffer, size_t *count, char readWrite) {
    const int kind = tracked(fd);
    if (kind == kNone) {
        return -2;
    }
    if (*count > (size_t)SSIZE_MAX || (nullBuffer && *count != 0)) {
        errno = EFAULT;
        return -1;
    }
    if (*count != 0) {
        const size_t largest = kind == kI2c ? kI2cDevLargest : kSensorLargest;
        *count = *count < largest ? *count : largest;
        return -2;
    }
    if (kind == kSensor) {
        return 0;
    }
    struct i2c_smbus_ioctl_data quick = {(unsigned char)readWrite, 0, I2C_SMBUS_QUICK, NULL};
    return ioctl(fd, I2C_SMBUS, &quick) < 0 ? -1 : 0;
}

ssize_t read(int fd, void *buffer, size_t count) {
    const ssize_t result = answered(fd, buffer == NULL, &count, I2C_SMBUS_READ);
    if (result == -2 && !reachable(buffer, count, 1)) {
        return faulted();
    }
    return result != -2 ? result : NEXT("read", ssize_t (*)(int, void *, size_t))(fd, buffer, count);
}

ssize_t write(int fd, const void *buffer, size_t count) {
    const ssize_t result = answered(fd, buffer == NULL, &count, I2C_SMBUS_WRITE);
    if (result == -2 && !reachable(buffer, count, 0)) {
        return faulted();
    }
    return result != -2 ? result : NEXT("write", ssize_t (*)(int, const void *, size_t))(fd, buffer, count);
}

/* ------------------------------------------------------------------ waits */


enum { kSensorReady = 0x53494D01, kSliceMs = 2 };

static int sensorReadable(int fd) {
    int ready = 0;
    return NEXT("ioctl", int (*)(int, unsigned long, ...))(fd, kSensorReady, &ready) == 0 && ready;
}

static long long nowMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* How long the next slice may wait: 0 when something is ready or the
 * time is up, else up to kSliceMs of what is left (-1 in `left`: no end). */
static int slice(long long deadline, int ready) {
    if (ready) {
        return 0;
    }
    if (deadline < 0) {
        return kSliceMs;
    }
    const long long left = deadline - nowMs();
    return left <= 0 ? 0 : left < kSliceMs ? (int)left : kSliceMs;
}

static int hasSensor(const struct pollfd *fds, nfds_t count) {
    for (nfds_t i = 0; i < count; ++i) {
        if (tracked(fds[i].fd) == kSensor) {
            return 1;
        }
    }
    return 0;
}

/* poll over `fds` with the sensor descriptors answered here; `wait` runs
 * the real call for the others with a timeout in ms. */
static int pollSensors(struct pollfd *fds, nfds_t count, long long deadline,
                       int (*wait)(struct pollfd *, nfds_t, int, const void *), const void *context) {
    for (;;) {
        int ready = 0;
        for (nfds_t i = 0; i < count; ++i) {
            if (tracked(fds[i].fd) == kSensor) {
                ready += (fds[i].events & (POLLIN | POLLRDNORM)) && sensorReadable(fds[i].fd);
            }
        }
        const int timeout = slice(deadline, ready);
        for (nfds_t i = 0; i < count; ++i) {
            if (tracked(fds[i].fd) == kSensor) {
                fds[i].fd = -fds[i].fd - 1; /* poll leaves a negative descriptor alone */
            }
        }
        const int others = wait(fds, count, timeout, context);
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].fd < 0 && tracked(-fds[i].fd - 1) == kSensor) {
                fds[i].fd = -fds[i].fd - 1;
                fds[i].revents = (short)((fds[i].events & (POLLIN | POLLRDNORM)) && sensorReadable(fds[i].fd)
                                             ? fds[i].events & (POLLIN | POLLRDNORM)
                                             : 0);
            }
        }
        if (others < 0) {
            return others;
        }
        ready = 0;
        for (nfds_t i = 0; i < count; ++i) {
            ready += fds[i].revents != 0;
        }
        if (ready > 0 || timeout == 0) {
            return ready;
        }
    }
}

static int realPoll(struct pollfd *fds, nfds_t count, int timeout, const void *unused) {
    (void)unused;
    return NEXT("poll", int (*)(struct pollfd *, nfds_t, int))(fds, count, timeout);
}

int poll(struct pollfd *fds, nfds_t count, int timeout) {
    if (fds == NULL || !hasSensor(fds, count)) {
        return realPoll(fds, count, timeout, NULL);
    }
    return pollSensors(fds, count, timeout < 0 ? -1 : nowMs() + timeout, realPoll, NULL);
}

static int realPpoll(struct pollfd *fds, nfds_t count, int timeout, const void *mask) {
    const struct timespec wait = {timeout / 1000, (long)(timeout % 1000) * 1000000L};
    return NEXT("ppoll", int (*)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *))(
        fds, count, &wait, (const sigset_t *)mask);
}

int ppoll(struct pollfd *fds, nfds_t count, const struct timespec *timeout, const sigset_t *mask) {
    if (fds == NULL || !hasSensor(fds, count)) {
        return NEXT("ppoll", int (*)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *))(
            fds, count, timeout, mask);
    }
    const long long deadline = timeout == NULL ? -1 : nowMs() + timeout->tv_sec * 1000LL + timeout->tv_nsec / 1000000;
    return pollSensors(fds, count, deadline, realPpoll, mask);
}

/* select and pselect through poll: the same waits, sets turned into a
 * descriptor list and back. */
static int selectSensors(int count, fd_set *readable, fd_set *writable, fd_set *failed, long long deadline,
                         const sigset_t *mask, int withMask) {
    struct pollfd fds[FD_SETSIZE];
    nfds_t used = 0;
    for (int fd = 0; fd < count && fd < FD_SETSIZE; ++fd) {
        const short events = (short)((readable && FD_ISSET(fd, readable) ? POLLIN : 0) |
                                     (writable && FD_ISSET(fd, writable) ? POLLOUT : 0) |
                                     (failed && FD_ISSET(fd, failed) ? POLLPRI : 0));
        if (events != 0) {
            fds[used++] = (struct pollfd){fd, events, 0};
        }
    }
    const int result = withMask ? pollSensors(fds, used, deadline, realPpoll, mask)
                                : pollSensors(fds, used, deadline, realPoll, NULL);
    if (result < 0) {
        return result;
    }
    int ready = 0;
    for (nfds_t i = 0; i < used; ++i) {
        const int fd = fds[i].fd;
        const short got = fds[i].revents;
        if (got & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        const int in = readable && FD_ISSET(fd, readable) && (got & (POLLIN | POLLHUP | POLLERR));
        const int out = writable && FD_ISSET(fd, writable) && (got & (POLLOUT | POLLERR));
        const int pri = failed && FD_ISSET(fd, failed) && (got & POLLPRI);
        if (readable && !in) FD_CLR(fd, readable);
        if (writable && !out) FD_CLR(fd, writable);
        if (failed && !pri) FD_CLR(fd, failed);
        ready += in + out + pri;
    }
    return ready;
}

static int setHasSensor(int count, const fd_set *readable) {
    for (int fd = 0; readable != NULL && fd < count && fd < FD_SETSIZE; ++fd) {
        if (FD_ISSET(fd, readable) && tracked(fd) == kSensor) {
            return 1;
        }
    }
    return 0;
}

int select(int count, fd_set *readable, fd_set *writable, fd_set *failed, struct timeval *timeout) {
    if (!setHasSensor(count, readable)) {
        return NEXT("select", int (*)(int, fd_set *, fd_set *, fd_set *, struct timeval *))(count, readable, writable,
                                                                                            failed, timeout);
    }
    const long long deadline = timeout == NULL ? -1 : nowMs() + timeout->tv_sec * 1000LL + timeout->tv_usec / 1000;
    return selectSensors(count, readable, writable, failed, deadline, NULL, 0);
}

int pselect(int count, fd_set *readable, fd_set *writable, fd_set *failed, const struct timespec *timeout,
            const sigset_t *mask) {
    if (!setHasSensor(count, readable)) {
        return NEXT("pselect", int (*)(int, fd_set *, fd_set *, fd_set *, const struct timespec *, const sigset_t *))(
            count, readable, writable, failed, timeout, mask);
    }
    const long long deadline = timeout == NULL ? -1 : nowMs() + timeout->tv_sec * 1000LL + timeout->tv_nsec / 1000000;
    return selectSensors(count, readable, writable, failed, deadline, mask, 1);
}

/* epoll: the sensor descriptors a program registers are kept here (with
 * their events and data) and answered as poll answers them; the others
 * stay the kernel's. */
#include <pthread.h>
#include <sys/epoll.h>

enum { kWatched = 64 };
static struct {
    int epoll, fd;
    struct epoll_event event;
} watched[kWatched];
static int watchedCount;
static pthread_mutex_t watchedLock = PTHREAD_MUTEX_INITIALIZER;

static void unwatch(int epoll, int fd) {
    for (int i = 0; i < watchedCount;) {
        if ((epoll < 0 || watched[i].epoll == epoll) && (fd < 0 || watched[i].fd == fd)) {
            watched[i] = watched[--watchedCount];
        } else {
            ++i;
        }
    }
}

int epoll_ctl(int epoll, int op, int fd, struct epoll_event *event) {
    const int result = NEXT("epoll_ctl", int (*)(int, int, int, struct epoll_event *))(epoll, op, fd, event);
    if (result == 0 && tracked(fd) == kSensor) {
        pthread_mutex_lock(&watchedLock);
        unwatch(epoll, fd);
        if (op != EPOLL_CTL_DEL && event != NULL && watchedCount < kWatched) {
            watched[watchedCount++] = (__typeof__(watched[0])){epoll, fd, *event};
        }
        pthread_mutex_unlock(&watchedLock);
    }
    return result;
}

/* The sensor descriptors of `epoll` that are readable, into `events`. */
static int readySensors(int epoll, struct epoll_event *events, int room, int *watching) {
    int ready = 0;
    *watching = 0;
    pthread_mutex_lock(&watchedLock);
    for (int i = 0; i < watchedCount && ready < room; ++i) {
        if (watched[i].epoll == epoll) {
            *watching = 1;
            if ((watched[i].event.events & EPOLLIN) && sensorReadable(watched[i].fd)) {
                events[ready] = watched[i].event;
                events[ready++].events = EPOLLIN;
            }
        }
    }
    pthread_mutex_unlock(&watchedLock);
    return ready;
}

int epoll_pwait(int epoll, struct epoll_event *events, int room, int timeout, const sigset_t *mask) {
    int (*const wait)(int, struct epoll_event *, int, int, const sigset_t *) =
        NEXT("epoll_pwait", int (*)(int, struct epoll_event *, int, int, const sigset_t *));
    const long long deadline = timeout < 0 ? -1 : nowMs() + timeout;
    for (;;) {
        int watching = 0;
        const int ready = events == NULL || room <= 0 ? 0 : readySensors(epoll, events, room, &watching);
        if (!watching) {
            return wait(epoll, events, room, timeout < 0 ? -1 : (int)(deadline - nowMs() > 0 ? deadline - nowMs() : 0),
                        mask);
        }
        const int step = slice(deadline, ready);
        const int others = wait(epoll, events + ready, room - ready, step, mask);
        if (others < 0) {
            return ready > 0 ? ready : others;
        }
        if (ready + others > 0 || step == 0) {
            return ready + others;
        }
    }
}

int epoll_wait(int epoll, struct epoll_event *events, int room, int timeout) {
    return epoll_pwait(epoll, events, room, timeout, NULL);
}

static void unwatchClosed(int fd) {
    pthread_mutex_lock(&watchedLock);
    unwatch(fd, -1); /* an epoll descriptor */
    unwatch(-1, fd); /* a sensor's */
    pthread_mutex_unlock(&watchedLock);
}
