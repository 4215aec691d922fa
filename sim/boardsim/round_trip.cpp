// SPDX-License-Identifier: MIT
#include "round_trip.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace boardsim {
namespace {

constexpr int kTransfers = 100;
constexpr unsigned long kNobody = 0x7F; // no model answers there

} // namespace

int measureRoundTrip(int argc, char **argv) {
    for (int i = 2; i < argc; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "/dev/i2c-%d", std::atoi(argv[i]));
        const int fd = ::open(path, O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::ioctl(fd, I2C_SLAVE, kNobody) < 0) {
            return 1;
        }
        for (int transfer = 0; transfer < kTransfers; ++transfer) {
            // One byte to nobody: as cheap a transfer as umockdev serves
            // (it cannot pass a zero-length write on).
            [[maybe_unused]] const ssize_t ignored = ::write(fd, "", 1);
        }
        ::close(fd);
    }
    return 0;
}

} // namespace boardsim
