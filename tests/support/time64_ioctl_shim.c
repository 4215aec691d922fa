/* SPDX-License-Identifier: MIT */
/* Preloaded before umockdev's preload in the emulated armhf device tests.
 * Built with 64-bit time, the library's ioctl() calls reach the C library as
 * __ioctl_time64, which Debian 12's umockdev (0.17.16) does not intercept:
 * they would go to the emulator as real system calls, which it does not
 * know for i2c-dev (ENOSYS). This hands them to the ioctl() that umockdev
 * does intercept. The i2c-dev and sensor requests carry no time value, so
 * the two entry points mean the same for them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>

typedef int (*IoctlFunction)(int, unsigned long, void *);

int __ioctl_time64(int fd, unsigned long request, void *argument) {
    static IoctlFunction next;
    if (next == NULL) {
        next = (IoctlFunction)dlsym(RTLD_NEXT, "ioctl");
    }
    return next(fd, request, argument);
}
