// SPDX-License-Identifier: MIT
#include "bus/i2c_bus.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace periph {

int I2cBus::open(int number) {
    if (number < 0) {
        return ENODEV;
    }
    char path[32];
    std::snprintf(path, sizeof path, "/dev/i2c-%d", number);
    // One open at a time in the process: opens are rare and take a few
    // system calls, and an emulated node (umockdev's) can answer an ioctl
    // made on a descriptor opened at the same moment as another wrongly.
    static std::mutex opening;
    std::lock_guard lock(opening);
    UniqueFd fd(::open(path, O_RDWR | O_CLOEXEC));
    if (!fd.valid()) {
        return errno;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return errno;
    }
    unsigned long functions = 0;
    if (::ioctl(fd.get(), I2C_FUNCS, &functions) < 0) {
        return errno;
    }
    if ((functions & I2C_FUNC_I2C) == 0) {
        return EOPNOTSUPP;
    }
    fd_ = std::move(fd);
    number_ = number;
    node_ = {status.st_dev, status.st_ino, status.st_rdev};
    selected_ = -1;
    return 0;
}

int I2cBus::select(std::uint16_t address) {
    if (selected_ == address) {
        return 0;
    }
    // EBUSY here means a kernel driver owns the address; it is not forced.
    if (::ioctl(fd_.get(), I2C_SLAVE, static_cast<unsigned long>(address)) < 0) {
        return errno;
    }
    selected_ = address;
    return 0;
}

// One transaction: the device selected, the call repeated if a signal cut it
// short, and a short count taken as an I/O error.
template <typename Call> int I2cBus::transfer(std::uint16_t address, std::size_t length, Call call) {
    if (const int error = select(address)) {
        return error;
    }
    ssize_t done;
    do {
        done = call();
    } while (done < 0 && errno == EINTR);
    if (done < 0) {
        return errno;
    }
    return static_cast<std::size_t>(done) == length ? 0 : EIO;
}

int I2cBus::write(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    return transfer(address, bytes.size(), [&] { return ::write(fd_.get(), bytes.data(), bytes.size()); });
}

int I2cBus::read(std::uint16_t address, std::span<std::uint8_t> bytes) {
    return transfer(address, bytes.size(), [&] { return ::read(fd_.get(), bytes.data(), bytes.size()); });
}

int I2cBus::writeRead(std::uint16_t address, std::span<const std::uint8_t> out, std::span<std::uint8_t> in) {
    i2c_msg messages[2] = {
        {address, 0, static_cast<__u16>(out.size()), const_cast<std::uint8_t *>(out.data())},
        {address, I2C_M_RD, static_cast<__u16>(in.size()), in.data()},
    };
    i2c_rdwr_ioctl_data request{messages, 2};
    int done;
    do {
        done = ::ioctl(fd_.get(), I2C_RDWR, &request);
    } while (done < 0 && errno == EINTR);
    if (done < 0) {
        return errno;
    }
    return done == 2 ? 0 : EIO;
}

} // namespace periph
