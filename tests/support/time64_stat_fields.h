/* SPDX-License-Identifier: MIT */
/* A stat result as plain integers, handed between the shim's two halves:
 * one built with 64-bit time (what the library calls), one without (what
 * umockdev intercepts). */
#ifndef PERIPH_TESTS_TIME64_STAT_FIELDS_H
#define PERIPH_TESTS_TIME64_STAT_FIELDS_H

struct StatFields {
    unsigned long long dev, ino, mode, nlink, uid, gid, rdev, blksize, blocks;
    long long size, atime, atimeNsec, mtime, mtimeNsec, ctime, ctimeNsec;
};

/* stat() through umockdev; 0 or -1 with errno, as stat gives it. */
int shimLegacyStat(const char *path, struct StatFields *fields);

#endif
