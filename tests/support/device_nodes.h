// SPDX-License-Identifier: MIT
// Counting what the code under test keeps open on emulated device nodes.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <string>
#include <string_view>

// Descriptors of this process open on emulated device nodes: the test bed
// serves each opened node through a pseudo-terminal (/dev/pts/N).
inline int openDeviceNodes() {
    int count = 0;
    DIR *dir = ::opendir("/proc/self/fd");
    while (const dirent *entry = ::readdir(dir)) {
        char link[64];
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(path.c_str(), link, sizeof link - 1);
        if (length > 0 && std::string_view(link, static_cast<std::size_t>(length)).starts_with("/dev/pts/")) {
            ++count;
        }
    }
    ::closedir(dir);
    return count;
}
