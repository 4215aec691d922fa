// SPDX-License-Identifier: MIT
// Small, bounded reads of sysfs and device-tree files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace periph {

struct FileRead {
    std::string contents; // what was read, at most the requested size
    int errorNumber = 0;  // 0, or the errno of the failed open/read
};

// Reads up to `limit` bytes of the file at `path`.
FileRead readSmallFile(const char *path, std::size_t limit = 4096);

// A one-line attribute (a label, a name): the contents up to `limit`
// bytes, without the newline at the end; "" when it cannot be read.
std::string readSysfsText(const char *path, std::size_t limit = 128);

// The file's contents as a decimal integer (trailing newline allowed).
std::optional<long> readIntegerFile(const char *path);

} // namespace periph
