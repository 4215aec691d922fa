// SPDX-License-Identifier: MIT
#include "smbus_framing.h"

#include <cerrno>

namespace periphsim {
namespace {

// Turns an SMBus transaction into the bytes to write and the number to read back. smbusSize()
// finds the row for a transaction size, and the row's function fills the frame or returns an
// errno. These functions append with put(), so they must be given a fresh frame. pec() computes
// the checksum over the bytes of the messages.
int quick(bool read, std::uint8_t, const SmbusData &, SmbusFrame &frame) {
    frame.writeFirst = !read;
    frame.readAlways = read;
    return 0;
}

int byte(bool read, std::uint8_t command, const SmbusData &, SmbusFrame &frame) {
    if (read) {
        frame.writeFirst = false;
        frame.inLength = 1;
    } else {
        // The command is the data here: it is the single byte sent, and data is not looked at.
        frame.put(command);
    }
    return 0;
}

int byteData(bool read, std::uint8_t command, const SmbusData &data, SmbusFrame &frame) {
    frame.put(command);
    if (read) {
        frame.inLength = 1;
    } else {
        frame.put(data[0]);
    }
    return 0;
}

int wordData(bool read, std::uint8_t command, const SmbusData &data, SmbusFrame &frame) {
    frame.put(command);
    if (read) {
        frame.inLength = 2;
    } else {
        frame.put(data[0]);
        frame.put(data[1]);
    }
    return 0;
}

// The word goes out and another comes back, whichever way the call is.
int procCall(bool, std::uint8_t command, const SmbusData &data, SmbusFrame &frame) {
    frame.put(command);
    frame.put(data[0]);
    frame.put(data[1]);
    frame.inLength = 2;
    return 0;
}

int blockData(bool read, std::uint8_t command, const SmbusData &data, SmbusFrame &frame) {
    if (read) {
        // The device would send the length first: the Pi's controller
        // cannot read so (no I2C_FUNC_SMBUS_READ_BLOCK_DATA), nor can this one.
        return EOPNOTSUPP;
    }
    if (data[0] > I2C_SMBUS_BLOCK_MAX) { // a block of 0 bytes is taken, as the kernel does
        return EINVAL;
    }
    frame.put(command);
    // Starts at 0 so that the length byte goes out too. A full block makes 1 + 1 + 32 = 34 bytes,
    // which leaves one of the 35 in out for the packet error code.
    for (std::size_t i = 0; i <= data[0]; ++i) {
        frame.put(data[i]);
    }
    return 0;
}

int blockProcCall(bool, std::uint8_t, const SmbusData &, SmbusFrame &) { return EOPNOTSUPP; }

int i2cBlockData(bool read, std::uint8_t command, const SmbusData &data, SmbusFrame &frame) {
    if (data[0] > I2C_SMBUS_BLOCK_MAX) {
        return EINVAL;
    }
    frame.put(command);
    if (read) {
        frame.inLength = data[0];
        frame.readAlways = true;
    } else {
        // Starts at 1, as the length stays off the bus: a length of 3 sends 4 bytes, the command
        // and the data.
        for (std::size_t i = 1; i <= data[0]; ++i) {
            frame.put(data[i]);
        }
    }
    return 0;
}

constexpr std::size_t kWhole = sizeof(i2c_smbus_data);

constexpr SmbusSize kSizes[] = {
    {I2C_SMBUS_QUICK, {0, 0}, false, false, quick},
    {I2C_SMBUS_BYTE, {0, 1}, true, false, byte},
    {I2C_SMBUS_BYTE_DATA, {1, 1}, true, false, byteData},
    {I2C_SMBUS_WORD_DATA, {2, 2}, true, false, wordData},
    {I2C_SMBUS_PROC_CALL, {2, 2}, true, false, procCall},
    {I2C_SMBUS_BLOCK_DATA, {kWhole, kWhole}, true, false, blockData},
    {I2C_SMBUS_BLOCK_PROC_CALL, {kWhole, kWhole}, true, false, blockProcCall},
    {I2C_SMBUS_I2C_BLOCK_DATA, {kWhole, kWhole}, false, true, i2cBlockData},
};

} // namespace

const SmbusSize *smbusSize(std::uint32_t size) {
    for (const SmbusSize &row : kSizes) {
        if (row.size == size) {
            return &row;
        }
    }
    return nullptr;
}

// Passing the last result as crc continues the sum, so a message can be covered in pieces, such as
// its address byte and then its data.
std::uint8_t pec(std::uint8_t crc, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The cast drops the bit shifted out: 0x80 becomes 0x100, then 0x107 and finally 0x07,
            // while 0x40 simply becomes 0x80.
            crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

} // namespace periphsim
