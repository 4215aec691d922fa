/* SPDX-License-Identifier: MIT */
/* The 64-bit-time half of the stat bridge (see time64_ioctl_shim.c): built
 * with 64-bit time, so struct stat here is what the library passes to
 * __stat64_time64. */
#define _GNU_SOURCE
#include <string.h>
#include <sys/stat.h>

#include "time64_stat_fields.h"

int __stat64_time64(const char *path, struct stat *status) {
    struct StatFields fields;
    const int result = shimLegacyStat(path, &fields);
    if (result == 0) {
        memset(status, 0, sizeof *status);
        status->st_dev = fields.dev;
        status->st_ino = fields.ino;
        status->st_mode = (mode_t)fields.mode;
        status->st_nlink = (nlink_t)fields.nlink;
        status->st_uid = (uid_t)fields.uid;
        status->st_gid = (gid_t)fields.gid;
        status->st_rdev = fields.rdev;
        status->st_blksize = (blksize_t)fields.blksize;
        status->st_blocks = (blkcnt_t)fields.blocks;
        status->st_size = fields.size;
        status->st_atim.tv_sec = fields.atime;
        status->st_atim.tv_nsec = fields.atimeNsec;
        status->st_mtim.tv_sec = fields.mtime;
        status->st_mtim.tv_nsec = fields.mtimeNsec;
        status->st_ctim.tv_sec = fields.ctime;
        status->st_ctim.tv_nsec = fields.ctimeNsec;
    }
    return result;
}
