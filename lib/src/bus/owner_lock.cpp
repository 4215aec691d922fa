// SPDX-License-Identifier: MIT
#include "bus/owner_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/unique_fd.h"

namespace periph {
namespace {

// Whether an fdinfo text holds an OFD write lock on `node` at `address`:
// "lock:\t1: OFDLCK  ADVISORY  WRITE -1 00:1a:23 39 39".
bool locksAddress(const char *fdinfo, const struct stat &node, std::uint16_t address) {
    for (const char *line = std::strstr(fdinfo, "lock:"); line != nullptr; line = std::strstr(line + 1, "lock:")) {
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        long long start = 0;
        char end[24] = "";
        if (std::sscanf(line, "lock: %*d: OFDLCK %*s WRITE %*d %x:%x:%lu %lld %23s", &major, &minor, &inode, &start,
                        end) == 5 &&
            makedev(major, minor) == node.st_dev && inode == node.st_ino && start <= address &&
            (std::strcmp(end, "EOF") == 0 || std::strtoll(end, nullptr, 10) >= address)) {
            return true;
        }
    }
    return false;
}

// Whether process `pid` holds the lock, through any of its descriptors.
bool holds(const char *pid, const struct stat &node, std::uint16_t address) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/fdinfo", pid);
    DIR *descriptors = ::opendir(path);
    if (descriptors == nullptr) {
        return false; // gone, or another user's
    }
    bool found = false;
    while (const dirent *entry = ::readdir(descriptors)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        UniqueFd fd(::openat(::dirfd(descriptors), entry->d_name, O_RDONLY | O_CLOEXEC));
        char text[2048];
        const ssize_t length = fd.valid() ? ::read(fd.get(), text, sizeof text - 1) : -1;
        if (length > 0) {
            text[length] = '\0';
            if (locksAddress(text, node, address)) {
                found = true;
                break;
            }
        }
    }
    ::closedir(descriptors);
    return found;
}

// The pid of another process that holds the lock; 0 when none can be told.
// (This one may hold it too, through a descriptor inherited from the
// parent that opened the display.)
pid_t findHolder(int busFd, std::uint16_t address) {
    struct stat node {};
    if (::fstat(busFd, &node) != 0) {
        return 0;
    }
    DIR *processes = ::opendir("/proc");
    if (processes == nullptr) {
        return 0;
    }
    const pid_t self = ::getpid();
    pid_t found = 0;
    while (const dirent *entry = ::readdir(processes)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0) {
            continue;
        }
        if (pid != self && holds(entry->d_name, node, address)) {
            found = static_cast<pid_t>(pid);
            break;
        }
    }
    ::closedir(processes);
    return found;
}

} // namespace

int OwnerLock::take(const I2cBus &bus, std::uint16_t address, pid_t &holder) {
    holder = 0;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = address;
    lock.l_len = 1;
    if (::fcntl(bus.descriptor(), F_OFD_SETLK, &lock) == 0) {
        held_ = true;
        return 0;
    }
    if (errno != EAGAIN && errno != EACCES) {
        return 0; // no lock on this node (EINVAL, ENOLCK): unlocked
    }
    holder = findHolder(bus.descriptor(), address);
    return EBUSY;
}

} // namespace periph
