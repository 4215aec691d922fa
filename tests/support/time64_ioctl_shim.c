/* SPDX-License-Identifier: MIT */
/* Preloaded before umockdev's preload in the emulated armhf device tests.
 * Built with 64-bit time, the library's ioctl() calls reach the C library as
 * __ioctl_time64, which Debian 12's umockdev (0.17.16) does not intercept:
 * they would go to the emulator as real system calls, which it does not
 * know for i2c-dev (ENOSYS). This hands them to the ioctl() that umockdev
 * does intercept. The i2c-dev and sensor requests carry no time value, so
 * the two entry points mean the same for them. stat() is bridged likewise
 * (time64_stat_shim.c): the library tells bus nodes apart by it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <sys/stat.h>

#include "time64_stat_fields.h"

typedef int (*IoctlFunction)(int, unsigned long, void *);

int __ioctl_time64(int fd, unsigned long request, void *argument) {
    static IoctlFunction next;
    if (next == NULL) {
        next = (IoctlFunction)dlsym(RTLD_NEXT, "ioctl");
    }
    return next(fd, request, argument);
}

typedef int (*Stat64Function)(const char *, struct stat64 *);

int shimLegacyStat(const char *path, struct StatFields *fields) {
    static Stat64Function next;
    if (next == NULL) {
        next = (Stat64Function)dlsym(RTLD_NEXT, "stat64");
    }
    struct stat64 status;
    const int result = next(path, &status);
    if (result == 0) {
        fields->dev = status.st_dev;
        fields->ino = status.st_ino;
        fields->mode = status.st_mode;
        fields->nlink = status.st_nlink;
        fields->uid = status.st_uid;
        fields->gid = status.st_gid;
        fields->rdev = status.st_rdev;
        fields->blksize = (unsigned long long)status.st_blksize;
        fields->blocks = (unsigned long long)status.st_blocks;
        fields->size = status.st_size;
        fields->atime = status.st_atim.tv_sec;
        fields->atimeNsec = status.st_atim.tv_nsec;
        fields->mtime = status.st_mtim.tv_sec;
        fields->mtimeNsec = status.st_mtim.tv_nsec;
        fields->ctime = status.st_ctim.tv_sec;
        fields->ctimeNsec = status.st_ctim.tv_nsec;
    }
    return result;
}
