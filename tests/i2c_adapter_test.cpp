// SPDX-License-Identifier: MIT
// boardsim's I2C adapter answers each request as i2c-dev and the Pi's
// controller (i2c-bcm2835) do: one row a request, as the man page lists them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mcp23008_model.h"
#include "pcf8574_model.h"
#include "virtual_i2c_bus.h"

namespace {

// Target address of the first test's display. 0x50, used in one row below, has nothing attached
// and so shows the NACK's error.
constexpr std::uint16_t kDisplay = 0x27;

// Returns what ioctl does: the number of messages carried out, or -1 with errno set. Taking the
// vector by value gives the kernel's struct a mutable array that lives until the call is over.
int rdwr(int fd, std::vector<i2c_msg> messages) {
    i2c_rdwr_ioctl_data data{messages.data(), static_cast<__u32>(messages.size())};
    return ::ioctl(fd, I2C_RDWR, &data);
}

// `size` is the kind of transaction (an I2C_SMBUS_* constant), not a byte count. The command byte
// is fixed at 0x00, and `data` may be null, as for a quick write, which carries none.
int smbus(int fd, char readWrite, int size, i2c_smbus_data *data) {
    i2c_smbus_ioctl_data args{static_cast<__u8>(readWrite), 0x00, static_cast<__u32>(size), data};
    return ::ioctl(fd, I2C_SMBUS, &args);
}

// An SMBus block transfer of `length` bytes (the count in block[0]).
int block(int fd, char readWrite, int size, std::uint8_t length) {
    i2c_smbus_data data{};
    // Just the count is set and the payload stays zero. A count of 33, one above the 32 that SMBus
    // allows, still fits in the union, so the refusal is the adapter's to make.
    data.block[0] = length;
    return smbus(fd, readWrite, size, &data);
}

// Runs a table of requests in order on one descriptor and compares the return value and errno.
// What the display receives is not checked here.
TEST(I2cAdapter, AnswersAsI2cDevAndThePisController) {
    periphsim::Testbed testbed;
    periphsim::ViolationLog violations;
    periphsim::Pcf8574Model display(violations, "plain", kDisplay);
    periphsim::VirtualI2cBus bus(testbed, 1); // gone before the model
    bus.attach(display);
    const int fd = ::open("/dev/i2c-1", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Selects the device for write(), read() and I2C_SMBUS; I2C_RDWR messages carry their own
    // address. The table's first row tries 0x80 and is refused, and the later rows rely on 0x27
    // still being selected.
    ASSERT_EQ(::ioctl(fd, I2C_SLAVE, kDisplay), 0);
    // Longer than the 8192 bytes that one write() or read() passes on, so the clipping shows in
    // the return value.
    static std::uint8_t bytes[9000];
    static std::uint8_t port = 0xFF;
    struct Row {
        const char *request;
        std::function<int()> call;
        int result, error; // error 0: none
    };
    // Both messages point at the same byte, so a read replaces what a later write1 sends. The rows
    // don't depend on its value.
    const i2c_msg write1{kDisplay, 0, 1, &port}, read1{kDisplay, I2C_M_RD, 1, &port};
    const Row rows[] = {
        {"I2C_SLAVE 0x80 (7-bit addresses only)", [&] { return ::ioctl(fd, I2C_SLAVE, 0x80); }, -1, EINVAL},
        {"I2C_RETRIES 3", [&] { return ::ioctl(fd, I2C_RETRIES, 3UL); }, 0, 0},
        {"I2C_RETRIES -1", [&] { return ::ioctl(fd, I2C_RETRIES, -1L); }, -1, EINVAL},
        {"I2C_RDWR, null message array",
         [&] {
             i2c_rdwr_ioctl_data data{nullptr, 1};
             return ::ioctl(fd, I2C_RDWR, &data);
         },
         -1, EINVAL},
        {"I2C_RDWR, no messages", [&] { return rdwr(fd, {}); }, -1, EINVAL},
        {"I2C_RDWR, write then read", [&] { return rdwr(fd, {write1, read1}); }, 2, 0},
        {"I2C_RDWR, read then write", [&] { return rdwr(fd, {read1, write1}); }, -1, EOPNOTSUPP},
        {"I2C_RDWR, two reads", [&] { return rdwr(fd, {read1, read1}); }, -1, EOPNOTSUPP},
        {"I2C_RDWR, I2C_M_RECV_LEN with room for 1 byte",
         [&] { return rdwr(fd, {{kDisplay, I2C_M_RD | I2C_M_RECV_LEN, 1, &port}}); }, -1, EINVAL},
        {"I2C_RDWR, I2C_M_RECV_LEN with room for a block",
         [&] { return rdwr(fd, {{kDisplay, I2C_M_RD | I2C_M_RECV_LEN, 33, bytes}}); }, -1, EOPNOTSUPP},
        {"I2C_RDWR, a message of 8193 bytes", [&] { return rdwr(fd, {{kDisplay, 0, 8193, bytes}}); }, -1, EINVAL},
        {"I2C_RDWR, no device at the address", [&] { return rdwr(fd, {{0x50, 0, 1, &port}}); }, -1, EREMOTEIO},
        {"write() of 9000 bytes: 8192 go", [&] { return static_cast<int>(::write(fd, bytes, 9000)); }, 8192, 0},
        {"read() of 9000 bytes: 8192 come", [&] { return static_cast<int>(::read(fd, bytes, 9000)); }, 8192, 0},
        {"I2C_SMBUS I2C block write of 0 bytes",
         [&] { return block(fd, I2C_SMBUS_WRITE, I2C_SMBUS_I2C_BLOCK_DATA, 0); }, 0, 0},
        {"I2C_SMBUS I2C block read of 0 bytes",
         [&] { return block(fd, I2C_SMBUS_READ, I2C_SMBUS_I2C_BLOCK_DATA, 0); }, 0, 0},
        {"I2C_SMBUS block write of 0 bytes",
         [&] { return block(fd, I2C_SMBUS_WRITE, I2C_SMBUS_BLOCK_DATA, 0); }, 0, 0},
        {"I2C_SMBUS I2C block write of 33 bytes",
         [&] { return block(fd, I2C_SMBUS_WRITE, I2C_SMBUS_I2C_BLOCK_DATA, 33); }, -1, EINVAL},
        {"I2C_SMBUS byte data with no data", [&] { return smbus(fd, I2C_SMBUS_READ, I2C_SMBUS_BYTE_DATA, nullptr); },
         -1, EINVAL},
        {"I2C_SMBUS quick write", [&] { return smbus(fd, I2C_SMBUS_WRITE, I2C_SMBUS_QUICK, nullptr); }, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.request);
        // Cleared so that an errno left by an earlier row can't pass for this one's.
        errno = 0;
        EXPECT_EQ(row.call(), row.result);
        if (row.error != 0) {
            EXPECT_EQ(errno, row.error);
        }
    }
    ::close(fd);
}

// Corruption by transfer index, through i2c-dev as a program sees it, on an
// MCP23008's registers: a flipped bit is taken as sent (in a read, only the
// program sees it), a dropped byte leaves the rest to follow, a cut stores
// the bytes before it and fails the transfer; other transfers and other
// indices go through whole.
TEST(I2cAdapter, CorruptsTheBytesOfATransferByIndex) {
    using Corruption = periphsim::VirtualI2cBus::Corruption;
    using Kind = Corruption::Kind;
    constexpr std::uint16_t kChip = 0x20;
    constexpr std::uint8_t kIodir = periphsim::Mcp23008Model::kIodir, kGppu = periphsim::Mcp23008Model::kGppu,
                           kOlat = periphsim::Mcp23008Model::kOlat;
    periphsim::Testbed testbed;
    periphsim::ViolationLog violations;
    periphsim::Mcp23008Model chip(violations, "mcp23008", kChip);
    periphsim::VirtualI2cBus bus(testbed, 1);
    bus.attach(chip);
    const int fd = ::open("/dev/i2c-1", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ioctl(fd, I2C_SLAVE, kChip), 0);
    // One write() is one transfer. Byte 0 is the register address and the values follow, which is
    // how the corruption indices below count.
    const auto writeRegisters = [&](std::vector<std::uint8_t> bytes) {
        return static_cast<int>(::write(fd, bytes.data(), bytes.size()));
    };
    // Sets the pointer and reads one byte in a single transfer, so the value read has index 1. A
    // failure gives -1, which no register byte can equal.
    const auto readRegister = [&](std::uint8_t reg) {
        std::uint8_t value = 0;
        i2c_msg messages[] = {{kChip, 0, 1, &reg}, {kChip, I2C_M_RD, 1, &value}};
        i2c_rdwr_ioctl_data data{messages, 2};
        return ::ioctl(fd, I2C_RDWR, &data) == 2 ? value : -1;
    };
    struct Case {
        const char *what;
        std::vector<std::uint8_t> bytes;
        Corruption corruption;
        int result, error;
        std::uint8_t reg, expected;
    };
    // The order matters: several rows expect what an earlier one left. The first stores 0x0F ^
    // 0x81 = 0x8E in kGppu, and the dropped value and the first cut must leave that 0x8E there. In
    // the second, the mask 0x06 ^ 0x0A = 0x0C turns address 0x06 into 0x0A, kOlat.
    const Case cases[] = {
        {"a flip in the value", {kGppu, 0x0F}, {Kind::Flip, 1, 0x81}, 2, 0, kGppu, 0x8E},
        {"a flip in the register address", {kGppu, 0x0F}, {Kind::Flip, 0, 0x06 ^ 0x0A}, 2, 0, kOlat, 0x0F},
        {"the value dropped", {kGppu, 0x33}, {Kind::Drop, 1, 0}, 2, 0, kGppu, 0x8E},
        {"the register address dropped: the value is taken as one", {kGppu, kIodir}, {Kind::Drop, 0, 0}, 2, 0,
         kIodir, 0xFF},
        {"cut after the register address", {kGppu, 0x55}, {Kind::Cut, 1, 0}, -1, EREMOTEIO, kGppu, 0x8E},
        {"cut after the first value of two", {kGppu, 0x01, 0x02}, {Kind::Cut, 2, 0}, -1, EREMOTEIO, kGppu, 0x01},
        {"cut before anything", {kGppu, 0x77}, {Kind::Cut, 0, 0}, -1, EREMOTEIO, kGppu, 0x01},
        {"a cut past the end changes nothing", {kGppu, 0x44}, {Kind::Cut, 2, 0}, 2, 0, kGppu, 0x44},
    };
    // Without this the cut between two values would prove little: 0x02 would be meant for the next
    // register, and kGppu would read 0x01 whether or not the cut worked.
    ASSERT_EQ(writeRegisters({0x05, 0x20}), 2); // IOCON.SEQOP: the pointer stays, so a second value lands on it too
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The count of transfers so far is the index of the next one, so this hits the write
        // below. It has to be taken anew in each round, since the write and the read-back both
        // advance it.
        bus.corruptTransfer(bus.transfers(), kChip, c.corruption);
        errno = 0;
        // A flipped or dropped byte goes unnoticed by the writer, which still gets the full count
        // of 2; a cut within the bytes gives -1.
        EXPECT_EQ(writeRegisters(c.bytes), c.result);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
        }
        // This read is the transfer after the corrupted one, so it arrives whole and shows what
        // the chip really stored.
        EXPECT_EQ(readRegister(c.reg), c.expected);
    }
    // A flip in a read: the program sees it, the register keeps its value.
    bus.corruptTransfer(bus.transfers(), kChip, {Kind::Flip, 1, 0x10});
    EXPECT_EQ(readRegister(kGppu), 0x44 ^ 0x10);
    EXPECT_EQ(readRegister(kGppu), 0x44);
    // Scheduled for another device or a later transfer: this one is whole.
    bus.corruptTransfer(bus.transfers(), 0x21, {Kind::Flip, 1, 0xFF});
    // Two transfers follow, the write and its read-back, so an index five ahead isn't reached. Had
    // either flip struck the write, 0x66 would have been stored as 0x99.
    bus.corruptTransfer(bus.transfers() + 5, kChip, {Kind::Flip, 1, 0xFF});
    EXPECT_EQ(writeRegisters({kGppu, 0x66}), 2);
    EXPECT_EQ(readRegister(kGppu), 0x66);
    ::close(fd);
}

} // namespace
