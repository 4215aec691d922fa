// SPDX-License-Identifier: MIT
// An I2C bus reached through /dev/i2c-<n> (i2c-dev): each write() or read()
// is one transaction with the device chosen by I2C_SLAVE, writeRead() one
// combined transaction. Results are 0 or the errno of the failed call.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>

#include "support/unique_fd.h"

namespace periph {

// Which node /dev/i2c-<n> is, as the open descriptor shows it: a node
// removed and made again (a driver reloaded, a test bed replaced) is
// another bus, though its number is the same.
struct BusNode {
    dev_t device = 0;
    ino_t inode = 0;
    dev_t rdev = 0;
    bool operator==(const BusNode &) const = default;
};

class I2cBus {
public:
    // Opens /dev/i2c-<number> and checks that the adapter does plain I2C.
    // Returns 0 or an errno (ENODEV for a negative number, EOPNOTSUPP for an
    // SMBus-only adapter).
    int open(int number);

    int write(std::uint16_t address, std::span<const std::uint8_t> bytes);
    int read(std::uint16_t address, std::span<std::uint8_t> bytes);
    // A write, a repeated start and a read: one transaction (I2C_RDWR).
    int writeRead(std::uint16_t address, std::span<const std::uint8_t> out, std::span<std::uint8_t> in);

    int number() const { return number_; }
    // The node the bus was opened from (fstat of its descriptor, which
    // no later change of the path can race).
    const BusNode &node() const { return node_; }
    // The open descriptor, for what is the node's own (its lock); -1 when
    // not open.
    int descriptor() const { return fd_.get(); }

private:
    int select(std::uint16_t address);
    template <typename Call> int transfer(std::uint16_t address, std::size_t length, Call call);

    UniqueFd fd_;
    int number_ = -1;
    BusNode node_;
    int selected_ = -1; // the address I2C_SLAVE last set
};

} // namespace periph
