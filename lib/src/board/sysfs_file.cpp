// SPDX-License-Identifier: MIT
#include "board/sysfs_file.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

#include "support/unique_fd.h"

namespace periph {

// Reads until the limit or the end of the file, since one read may return less than asked. If a
// read fails midway, the bytes so far come back together with the errno, so callers that need the
// whole must check errorNumber.
FileRead readSmallFile(const char *path, std::size_t limit) {
    FileRead result;
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        result.errorNumber = errno;
        return result;
    }
    result.contents.resize(limit);
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = ::read(fd.get(), result.contents.data() + filled, limit - filled);
        // A signal arrived before any data did; the same read is repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            result.errorNumber = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    // Cuts off the unused part of the buffer, which resize had filled with zeros.
    result.contents.resize(filled);
    return result;
}

// The error number is dropped here, so an unreadable file and an empty one look the same to the
// caller.
std::string readSysfsText(const char *path, std::size_t limit) {
    std::string text = readSmallFile(path, limit).contents;
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::optional<long> readIntegerFile(const char *path) {
    const FileRead file = readSmallFile(path, 64);
    if (file.errorNumber != 0) {
        return std::nullopt;
    }
    long value = 0;
    const char *first = file.contents.data();
    const char *last = first + file.contents.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // "512\n" gives 512, while "512x", an empty file and a number too large for long give nothing.
    // from_chars skips no leading spaces, so those are refused as well.
    if (error != std::errc{} || end == first || (end != last && *end != '\n')) {
        return std::nullopt;
    }
    return value;
}

} // namespace periph
