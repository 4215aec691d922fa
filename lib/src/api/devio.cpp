// SPDX-License-Identifier: MIT
// Device-file access: thin wrappers over the file system calls. Results go
// back unchanged, and errno as the failed call set it.
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/export.h"
#include "support/last_error.h"
#include "periph.h"

using periph::ErrorText;

namespace {

// Failures are rare: their message (and its buffer) stays out of the callers'
// fast path.
[[gnu::cold, gnu::noinline]] void recordSystemError(const char *what) {
    const int savedErrno = errno;
    periph::recordError("%s: %s(%d)", what, ErrorText(savedErrno).c_str(), savedErrno);
    periph::keepErrno(savedErrno);
}

[[gnu::cold, gnu::noinline]] void recordOpenError(const char *path) {
    const int savedErrno = errno;
    periph::recordError("Open %s error: %s(%d)", path != nullptr ? path : "(null)", ErrorText(savedErrno).c_str(),
                 savedErrno);
    periph::keepErrno(savedErrno);
}

// Records "<what>: <error text>(<errno>)" when a read or write call failed,
// and hands its result back as an int.
int recordTransferResult(ssize_t result, const char *what) {
    if (result < 0) [[unlikely]] {
        recordSystemError(what);
    }
    return static_cast<int>(result);
}

} // namespace

PERIPH_API int openHW(const char *path, int flags) {
    periph::emptyLastError();
    // A file that O_CREAT or O_TMPFILE makes gets mode 0666 less the umask,
    // as fopen() gives; without those flags the mode is not looked at.
    constexpr mode_t kCreationMode = 0666;
    // The C library declares the path non-null; a null path goes to the
    // kernel directly, which refuses it with EFAULT like any bad address.
    const int fd = path != nullptr ? ::open(path, flags, kCreationMode)
                                   : static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, kCreationMode));
    if (fd < 0) [[unlikely]] {
        recordOpenError(path);
    }
    return fd;
}

PERIPH_API int writeHW(int fd, const void *data, int length) {
    periph::emptyLastError();
    if (length == 0) {
        return 0;
    }
    // A negative length becomes a huge count, which the kernel refuses.
    return recordTransferResult(::write(fd, data, static_cast<size_t>(length)), "Write file error");
}

PERIPH_API int readHW(int fd, void *buffer, int length) {
    periph::emptyLastError();
    if (length == 0 || buffer == nullptr) {
        return 0;
    }
    return recordTransferResult(::read(fd, buffer, static_cast<size_t>(length)), "Read file error");
}

PERIPH_API int selectHW(int fd, int seconds, int microseconds) {
    periph::emptyLastError();
    // FD_SET outside the set's capacity would write past it.
    if (fd < 0 || fd >= FD_SETSIZE) {
        periph::recordError("Fail to select");
        return -1;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval limit{seconds, microseconds};
    const bool waitForever = seconds == 0 && microseconds == 0;
    const int ready = ::select(fd + 1, &readable, nullptr, nullptr, waitForever ? nullptr : &limit);
    if (ready < 0) {
        periph::recordError("Fail to select");
        return -1;
    }
    return FD_ISSET(fd, &readable) ? 1 : 0;
}

PERIPH_API int closeHW(int fd) {
    periph::emptyLastError();
    return ::close(fd);
}

PERIPH_API int ioctlWithIntValue(int fd, int request, int value) {
    periph::emptyLastError();
    int copy = value;
    // Through unsigned int: the kernel takes the request as a 32-bit number.
    return ::ioctl(fd, static_cast<unsigned long>(static_cast<unsigned int>(request)), &copy);
}
