// SPDX-License-Identifier: MIT
// How the kernel puts each SMBus transaction on a plain I2C adapter: one
// row per transaction size, what the call carries and the messages that
// go on the bus for it.
#pragma once

#include <linux/i2c.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace periphsim {

// The messages of one transaction: what is written first (if anything) and
// how much is read back.
struct SmbusFrame {
    std::array<std::uint8_t, 2 + I2C_SMBUS_BLOCK_MAX + 1> out{};
    std::size_t outLength = 0;
    std::size_t inLength = 0;
    bool writeFirst = true;
    // A read message even of no bytes (a quick read, an I2C block read of 0).
    bool readAlways = false;

    void put(std::uint8_t byte) { out[outLength++] = byte; }
};

using SmbusData = std::array<std::uint8_t, sizeof(i2c_smbus_data)>;

struct SmbusSize {
    std::uint32_t size;
    // The bytes of i2c_smbus_data the call reads or writes.
    std::size_t dataBytes[2]; // [read?]
    // Whether a packet error code applies (with I2C_PEC on).
    bool pec;
    // Whether what was read goes back after the length byte (an I2C block).
    bool blockResult;
    // Frames the transaction; 0 or the errno the kernel gives.
    int (*frame)(bool read, std::uint8_t command, const SmbusData &data, SmbusFrame &frame);
    // Whether the result is copied back (a read, or a process call).
    bool result(bool read) const { return read || size == I2C_SMBUS_PROC_CALL; }
};

// The row of `size` (after the old I2C block size was mapped to the new),
// or null for a size the kernel refuses.
const SmbusSize *smbusSize(std::uint32_t size);

// SMBus packet error code: CRC-8, polynomial x^8 + x^2 + x + 1.
std::uint8_t pec(std::uint8_t crc, std::span<const std::uint8_t> bytes);

} // namespace periphsim
