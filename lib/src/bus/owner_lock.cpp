// SPDX-License-Identifier: MIT
#include "bus/owner_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace periph {
namespace {

pid_t readHolder(int fd) {
    char text[16] = {};
    const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
    if (length <= 0) {
        return 0;
    }
    char *end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// This process's pid, for another's message; where it cannot be written
// (another user's file, a full disk) that message says "another process".
void writeHolder(int fd) {
    char pid[16];
    const int length = std::snprintf(pid, sizeof pid, "%d\n", static_cast<int>(::getpid()));
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid, static_cast<std::size_t>(length), 0) != length &&
        ::ftruncate(fd, 0) != 0) {
        return; // a pid cut short would name another process: nothing is left to do
    }
}

} // namespace

int OwnerLock::take(const BusNode &node, std::uint16_t address, pid_t &holder) {
    holder = 0;
    // Named by the node's device number, as the open descriptor shows it.
    char path[96];
    std::snprintf(path, sizeof path, "%s/periph-i2c-%u.%u-0x%02X.lock", kDirectory, major(node.rdev),
                  minor(node.rdev), address);
    // The directory is everyone's (sticky): never through a link.
    UniqueFd fd(::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid() && errno == EACCES) {
        fd.reset(::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC)); // another user's file
    }
    if (!fd.valid()) {
        return 0;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            return 0;
        }
        holder = readHolder(fd.get());
        return EBUSY;
    }
    writeHolder(fd.get());
    fd_ = std::move(fd);
    return 0;
}

} // namespace periph
