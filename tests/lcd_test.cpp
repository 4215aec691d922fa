// SPDX-License-Identifier: MIT
// The display functions through the real /dev/i2c-<n> path, against the
// device models on a simulated bus.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device_nodes.h"
#include "heap_allocations.h"
#include "mcp23017_model.h"
#include "pcf8574_model.h"
#include "periph.h"
#include "virtual_i2c_bus.h"

using periphsim::Hd44780Model;
using periphsim::I2cDevice;

namespace {

constexpr int kBus = 1;
// How often the library tries a transfer before it counts the display lost.
constexpr int RecoveryAttempts = 3;

enum class Kind { Plain27, Plain3F, PlainFirstByteOnly, Keys };

const char *kindName(Kind kind) {
    switch (kind) {
    case Kind::Plain27: return "pcf8574_0x27";
    case Kind::Plain3F: return "pcf8574a_0x3F";
    case Kind::PlainFirstByteOnly: return "pcf8574_first_byte_only";
    case Kind::Keys: return "mcp23017";
    }
    return "?";
}

// One display of the given kind on /dev/i2c-1 of a fresh test bed.
class Board {
public:
    explicit Board(Kind kind) : kind_(kind), bus_(testbed_, kBus) {
        if (kind == Kind::Keys) {
            keyed_.emplace(violations_, "keys");
            bus_.attach(*keyed_);
        } else {
            plain_.emplace(violations_, "plain", kind == Kind::Plain3F ? 0x3F : 0x27,
                           kind == Kind::PlainFirstByteOnly);
            bus_.attach(*plain_);
        }
    }
    ~Board() {
        // Every case releases what it opened: a handle left open would be
        // the next case's display in the same process.
        for (int handle = 0; handle < 8 * 64; ++handle) { // the slots of the first 64 generations
            if (LCD1602DeInit(handle) == 0) {
                ADD_FAILURE() << "handle " << handle << " was left open";
            }
        }
        for (const auto &violation : violations_.all()) {
            ADD_FAILURE() << violation.device << " at " << violation.at << " us: " << violation.what;
        }
    }

    bool hasKeys() const { return kind_ == Kind::Keys; }
    // What the bus carries, counted by the models: address, register and
    // instruction bytes included. The display with keys adds a register byte.
    std::uint64_t registerBytes() const { return hasKeys() ? 1 : 0; }
    // Parts that take one byte per transaction pay an address byte for each,
    // so byte budgets hold only for the parts that stream.
    bool streams() const { return kind_ != Kind::PlainFirstByteOnly; }
    int open() { return hasKeys() ? LCD1602KeyInit(kBus) : LCD1602Init(kBus); }
    // The display with keys overlays the text; the plain one shows both lines whole.
    int write(int handle, int line, const char *text) {
        if (hasKeys()) {
            return LCD1602KeyDispStr(handle, 0, line, text);
        }
        texts_[line] = text;
        return LCD1602DispLines(handle, texts_[0].c_str(), texts_[1].c_str());
    }
    int clear(int handle) { return hasKeys() ? LCD1602KeyClear(handle) : LCD1602Clear(handle); }

    I2cDevice &device() { return hasKeys() ? static_cast<I2cDevice &>(*keyed_) : *plain_; }
    std::uint16_t address() { return device().address(); }
    std::string line(int n) {
        std::string text;
        bus_.inspect([&] { text = lcd().visibleLine(n); });
        return text;
    }
    bool backlight() {
        bool on = false;
        bus_.inspect([&] { on = hasKeys() ? keyed_->backlight() : plain_->backlight(); });
        return on;
    }
    std::uint64_t bytes() { return device().busBytes(); }
    Hd44780Model &lcd() { return hasKeys() ? keyed_->lcd() : plain_->lcd(); }
    periphsim::Mcp23017Model &keys() { return *keyed_; }
    // A key change, with the bus locked against its worker thread.
    void setKey(int key, bool pressed) {
        bus_.inspect([&] { keyed_->setKey(key, pressed); });
    }
    periphsim::VirtualI2cBus &bus() { return bus_; }

private:
    Kind kind_;
    periphsim::Testbed testbed_;
    periphsim::ViolationLog violations_;
    // The models outlive the bus, whose worker thread may still be serving
    // a request as the board goes.
    std::optional<periphsim::Pcf8574Model> plain_;
    std::optional<periphsim::Mcp23017Model> keyed_;
    periphsim::VirtualI2cBus bus_;
    std::string texts_[2];
};

std::string padded(const std::string &text) { return text + std::string(16 - text.size(), ' '); }

class EachDisplay : public testing::TestWithParam<Kind> {};

TEST_P(EachDisplay, InitialisesTo4BitTwoLinesDisplayOnBacklightOn) {
    Board board(GetParam());
    const int handle = board.open();
    ASSERT_GE(handle, 0) << getLastError();
    EXPECT_STREQ(getLastError(), "");
    board.bus().inspect([&] {
        EXPECT_TRUE(board.lcd().fourBitMode());
        EXPECT_TRUE(board.lcd().twoLines());
        EXPECT_TRUE(board.lcd().displayOn());
        EXPECT_TRUE(board.lcd().entryIncrement());
    });
    EXPECT_TRUE(board.backlight());
    EXPECT_EQ(board.line(0), padded(""));
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

TEST_P(EachDisplay, TextLandsOnBothLinesAndOnlyChangesAreSent) {
    Board board(GetParam());
    const int handle = board.open();
    ASSERT_GE(handle, 0) << getLastError();
    const std::uint64_t extra = board.registerBytes();
    const bool budgets = board.streams();

    std::uint64_t before = board.bytes();
    ASSERT_EQ(board.write(handle, 0, "0123456789ABCDEF"), 0) << getLastError();
    if (budgets) {
        EXPECT_LE(board.bytes() - before, 70 + extra) << "one full line after a clear";
    }
    ASSERT_EQ(board.write(handle, 1, "12:34:56"), 0);
    EXPECT_EQ(board.line(0), "0123456789ABCDEF");
    EXPECT_EQ(board.line(1), padded("12:34:56"));

    before = board.bytes();
    ASSERT_EQ(board.write(handle, 1, "12:34:57"), 0);
    if (budgets) {
        EXPECT_LE(board.bytes() - before, 11 + extra) << "one digit of the clock";
    }
    before = board.bytes();
    ASSERT_EQ(board.write(handle, 1, "12:35:00"), 0);
    if (budgets) {
        EXPECT_LE(board.bytes() - before, 23 + extra) << "cells 4, 6 and 7: one run through the unchanged cell 5";
    }
    before = board.bytes();
    ASSERT_EQ(board.write(handle, 1, "12:35:11"), 0);
    if (budgets) {
        EXPECT_LE(board.bytes() - before, 15 + extra) << "two adjacent digits";
    }
    EXPECT_EQ(board.line(1), padded("12:35:11"));

    before = board.bytes();
    ASSERT_EQ(board.write(handle, 1, "12:35:11"), 0);
    EXPECT_LE(board.bytes() - before, board.hasKeys() ? 4u : 2u) << "nothing changed: at most the power check";
    EXPECT_EQ(board.line(0), "0123456789ABCDEF");

    ASSERT_EQ(board.clear(handle), 0);
    EXPECT_EQ(board.line(0), padded(""));
    EXPECT_EQ(board.line(1), padded(""));
    ASSERT_EQ(board.write(handle, 1, "12:35:11"), 0) << "after a clear the copy is blank too";
    EXPECT_EQ(board.line(1), padded("12:35:11"));
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

// An open finds the port wherever the last program left it: at rest (the
// backlight alone, as the last set-address of a line start leaves it), in
// the middle of text (RS high). Each time it learns again
// whether the part takes a whole write, and writes land.
TEST(Lcd, AnOpenLearnsTheWritesThePartTakesFromAnyPortLevels) {
    for (const Kind kind : {Kind::Plain27, Kind::PlainFirstByteOnly}) {
        Board board(kind);
        for (const unsigned char port : {0x08, 0x69}) {
            SCOPED_TRACE(std::string(kindName(kind)) + " found at " + std::to_string(port));
            const int fd = ::open("/dev/i2c-1", O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ioctl(fd, I2C_SLAVE, board.address()), 0);
            ASSERT_EQ(::write(fd, &port, 1), 1);
            ::close(fd);
            const int handle = board.open();
            ASSERT_GE(handle, 0) << getLastError();
            ASSERT_EQ(board.write(handle, 0, "opened"), 0);
            ASSERT_EQ(board.write(handle, 1, "12:34:56"), 0);
            EXPECT_EQ(board.line(0), padded("opened"));
            EXPECT_EQ(board.line(1), padded("12:34:56"));
            ASSERT_EQ(LCD1602DeInit(handle), 0);
        }
    }
}

TEST_P(EachDisplay, UnplugMidUpdateThenReplugRestoresBothLines) {
    Board board(GetParam());
    const int handle = board.open();
    ASSERT_GE(handle, 0);
    ASSERT_EQ(board.write(handle, 0, "first line"), 0);
    board.bus().setPlugged(board.address(), false);
    EXPECT_EQ(board.write(handle, 1, "second"), -1);
    EXPECT_NE(std::string(getLastError()).find("/dev/i2c-1"), std::string::npos) << getLastError();
    EXPECT_EQ(board.write(handle, 1, "second"), -1) << "still away";
    board.bus().setPlugged(board.address(), true); // comes back powered up afresh
    EXPECT_EQ(board.line(0), padded(""));
    ASSERT_EQ(board.write(handle, 1, "third!"), 0) << getLastError();
    EXPECT_EQ(board.line(0), padded("first line"));
    EXPECT_EQ(board.line(1), padded("third!"));
    EXPECT_TRUE(board.backlight());
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

TEST_P(EachDisplay, SilentPowerCycleIsNoticedWithinASecond) {
    Board board(GetParam());
    const int handle = board.open();
    ASSERT_GE(handle, 0);
    ASSERT_EQ(board.write(handle, 0, "keep me"), 0);
    ASSERT_EQ(board.write(handle, 1, "and me"), 0);
    board.bus().powerCycle(board.address());
    EXPECT_EQ(board.line(0), padded(""));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(board.write(handle, 1, "and me"), 0) << getLastError();
    EXPECT_EQ(board.line(0), padded("keep me"));
    EXPECT_EQ(board.line(1), padded("and me"));
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

// A power cycle that the program's own writes follow at once: the expander
// no longer shows its power-on state by the time the check comes, so the
// check must look at the controller (or the registers a reset changes).
// Each pattern writes every 20 ms for 1.3 s; the one of clears leaves the
// address counter at 0, where an 8-bit controller's reads look alike.
TEST_P(EachDisplay, PowerCycleHiddenByFrequentWritesIsNoticed) {
    enum class Pattern { Clock, Clears };
    for (const Pattern pattern : {Pattern::Clock, Pattern::Clears}) {
        SCOPED_TRACE(pattern == Pattern::Clock ? "clock" : "clears");
        Board board(GetParam());
        const int handle = board.open();
        ASSERT_GE(handle, 0) << getLastError();
        ASSERT_EQ(board.write(handle, 0, "keep me"), 0);
        board.bus().powerCycle(board.address());
        // The program's next write comes after the controller's power-on
        // time (one sooner is not the driver's to prevent).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string clock;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1300);
        for (int pass = 0; std::chrono::steady_clock::now() < until; ++pass) {
            if (pattern == Pattern::Clears) {
                ASSERT_EQ(board.clear(handle), 0) << getLastError();
            } else {
                clock = "12:00:" + std::to_string(10 + pass % 50);
                ASSERT_EQ(board.write(handle, 1, clock.c_str()), 0) << getLastError();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        board.bus().inspect([&] {
            EXPECT_TRUE(board.lcd().displayOn());
            EXPECT_TRUE(board.lcd().fourBitMode());
        });
        EXPECT_TRUE(board.backlight());
        if (pattern == Pattern::Clock) {
            EXPECT_EQ(board.line(0), padded("keep me"));
            EXPECT_EQ(board.line(1), padded(clock));
        } else {
            EXPECT_EQ(board.line(0), padded(""));
        }
        EXPECT_EQ(LCD1602DeInit(handle), 0);
    }
}

std::array<std::uint8_t, 8> glyphIn(Board &board, int slot) {
    std::array<std::uint8_t, 8> rows{};
    board.bus().inspect([&] {
        for (int row = 0; row < 8; ++row) {
            rows[static_cast<std::size_t>(row)] = board.lcd().cgram(static_cast<std::uint8_t>(slot * 8 + row)) & 0x1F;
        }
    });
    return rows;
}

// Custom characters and the backlight: in the copy, so every recovery puts
// them back, a power cycle included.
TEST_P(EachDisplay, CustomCharactersAndBacklightSurviveEveryRecovery) {
    Board board(GetParam());
    const int handle = board.open();
    ASSERT_GE(handle, 0) << getLastError();
    const std::uint64_t extra = board.registerBytes();
    const bool budgets = board.streams();
    const unsigned char bell[8] = {0x04, 0x0E, 0x0E, 0x0E, 0x1F, 0x00, 0x04, 0xE0}; // high bits are not dots
    const std::array<std::uint8_t, 8> bellDots = {0x04, 0x0E, 0x0E, 0x0E, 0x1F, 0x00, 0x04, 0x00};
    ASSERT_EQ(board.write(handle, 0, "ring"), 0);
    std::uint64_t before = board.bytes();
    ASSERT_EQ(LCD1602DefineChar(handle, 2, bell), 0) << getLastError();
    if (budgets) {
        // Set-CGRAM, 8 rows and set-DDRAM, streamed in one transaction.
        EXPECT_LE(board.bytes() - before, 44 + extra);
    }
    EXPECT_EQ(glyphIn(board, 2), bellDots);
    before = board.bytes();
    ASSERT_EQ(LCD1602DefineChar(handle, 2, bell), 0);
    EXPECT_EQ(board.bytes() - before, 0u) << "the same rows again";
    ASSERT_EQ(board.write(handle, 1, "\x0A bell"), 0) << "slot 2 is the byte 0x0A";
    board.bus().inspect([&] {
        EXPECT_EQ(board.lcd().ddram(0x40), 0x0A);
        EXPECT_GE(board.lcd().addressCounter(), 0x40) << "text went to DDRAM, after the glyph";
    });
    EXPECT_EQ(board.line(0), padded("ring"));
    // Redefined on the glass: the controller redraws the cell, no text resent.
    const unsigned char full[8] = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};
    before = board.bytes();
    ASSERT_EQ(LCD1602DefineChar(handle, 2, full), 0);
    if (budgets) {
        EXPECT_LE(board.bytes() - before, 44 + extra);
    }
    EXPECT_EQ(glyphIn(board, 2), (std::array<std::uint8_t, 8>{0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}));

    ASSERT_EQ(LCD1602SetBacklight(handle, 0), 0);
    EXPECT_FALSE(board.backlight());
    ASSERT_EQ(board.write(handle, 0, "dark"), 0);
    EXPECT_FALSE(board.backlight()) << "carried in every byte";

    board.bus().failNextTransfers(RecoveryAttempts); // a transfer that keeps failing
    EXPECT_EQ(board.write(handle, 0, "noise"), 0) << "brought back within the call: " << getLastError();
    EXPECT_FALSE(board.backlight());
    EXPECT_EQ(glyphIn(board, 2)[0], 0x1F);

    board.bus().powerCycle(board.address());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(board.write(handle, 0, "again"), 0) << getLastError();
    EXPECT_EQ(board.line(0), padded("again"));
    board.bus().inspect([&] { EXPECT_EQ(board.lcd().ddram(0x40), 0x0A); });
    EXPECT_EQ(glyphIn(board, 2)[0], 0x1F) << "the glyph restored after the power cycle";
    EXPECT_FALSE(board.backlight()) << "and the backlight state";
    ASSERT_EQ(LCD1602SetBacklight(handle, 1), 0);
    EXPECT_TRUE(board.backlight());
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

TEST(Lcd, DefineCharRefusesBadArguments) {
    Board board(Kind::Plain27);
    const int handle = board.open();
    ASSERT_GE(handle, 0);
    const unsigned char rows[8] = {};
    struct Case {
        int handle, slot;
        const unsigned char *rows;
        std::string message;
    };
    const Case cases[] = {
        {handle, 8, rows, "LCD1602 character slot 8 out of range (0 to 7)"},
        {handle, -1, rows, "LCD1602 character slot -1 out of range (0 to 7)"},
        {handle, 3, nullptr, "LCD1602 rows for character slot 3 are null"},
        {handle + 1, 0, rows, "Unknown LCD1602 handle " + std::to_string(handle + 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(LCD1602DefineChar(c.handle, c.slot, c.rows), -1);
        EXPECT_EQ(getLastError(), c.message);
    }
    EXPECT_EQ(LCD1602SetBacklight(-1, 1), -1);
    EXPECT_STREQ(getLastError(), "Unknown LCD1602 handle -1");
    board.bus().setPlugged(board.address(), false);
    EXPECT_EQ(LCD1602DefineChar(handle, 0, rows), -1) << "a failed transfer";
    EXPECT_NE(std::string(getLastError()).find("/dev/i2c-1"), std::string::npos) << getLastError();
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

TEST_P(EachDisplay, ReleaseClosesTheBusAndLeavesTheText) {
    Board board(GetParam());
    const int before = openDeviceNodes();
    const int handle = board.open();
    ASSERT_GE(handle, 0);
    ASSERT_EQ(board.write(handle, 0, "  banner"), 0);
    EXPECT_EQ(openDeviceNodes(), before + 1);
    EXPECT_EQ(LCD1602DeInit(handle), 0);
    EXPECT_EQ(openDeviceNodes(), before);
    EXPECT_EQ(board.line(0), padded("  banner"));
    EXPECT_EQ(board.clear(handle), -1) << "the handle is gone";
    EXPECT_STREQ(getLastError(), ("Unknown LCD1602 handle " + std::to_string(handle)).c_str());
}

TEST_P(EachDisplay, WritingPollingAndRecoveringTakeNothingFromTheHeap) {
    Board board(GetParam());
    const std::size_t beforeOpen = heapAllocationsOnThisThread();
    const int handle = board.open();
    ASSERT_GE(handle, 0) << getLastError();
    ASSERT_GT(heapAllocationsOnThisThread(), beforeOpen)
        << "opening allocates the driver: the count sees the library's allocations";
    const char *const clock[] = {"12:00:00", "12:00:01", "12:00:59", "12:01:00", "#Default"};
    // An application's loop: the clock on line 1, the keys polled.
    auto loop = [&] {
        const std::size_t before = heapAllocationsOnThisThread();
        for (int pass = 0; pass < 20; ++pass) {
            if (board.hasKeys()) {
                LCD1602KeyDispStr(handle, 0, 1, clock[pass % 5]);
                LCD1602GetKey(handle);
            } else {
                LCD1602DispLines(handle, "#Default", clock[pass % 5]);
            }
        }
        board.hasKeys() ? LCD1602KeyClear(handle) : LCD1602Clear(handle);
        return heapAllocationsOnThisThread() - before;
    };
    EXPECT_EQ(loop(), 0u);
    board.bus().failNextTransfers(1); // tried again
    EXPECT_EQ(loop(), 0u) << "a failed transfer and its retry";
    board.bus().failNextTransfers(RecoveryAttempts); // lost, and brought back
    EXPECT_EQ(loop(), 0u) << "a transfer that keeps failing and the recovery after it";
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EachDisplay,
                         testing::Values(Kind::Plain27, Kind::Plain3F, Kind::PlainFirstByteOnly, Kind::Keys),
                         [](const testing::TestParamInfo<Kind> &info) { return kindName(info.param); });

TEST(Lcd, ClipsAtTheLastColumnAndRefusesBadArguments) {
    Board board(Kind::Keys);
    const int handle = board.open();
    ASSERT_GE(handle, 0);
    ASSERT_EQ(LCD1602KeyDispStr(handle, 10, 0, "ABCDEFGHIJKLMNOP"), 0);
    EXPECT_EQ(board.line(0), padded("          ABCDEF"));
    board.bus().inspect([&] {
        EXPECT_EQ(board.lcd().ddram(0x10), ' ') << "nothing written past column 15";
    });
    struct Case {
        int handle, column, line;
        const char *text;
        const char *message;
    };
    const std::string unknown = "Unknown LCD1602 handle ";
    const Case cases[] = {
        {handle, 0, 2, "x", "LCD1602 line 2 out of range (0 or 1)"},
        {handle, 0, -1, "x", "LCD1602 line -1 out of range (0 or 1)"},
        {handle, 16, 0, "x", "LCD1602 column 16 out of range (0 to 15)"},
        {handle, -1, 0, "x", "LCD1602 column -1 out of range (0 to 15)"},
        {handle, 0, 1, nullptr, "LCD1602 text for line 1 is null"},
        {-1, 0, 0, "x", "Unknown LCD1602 handle -1"},
        {7, 0, 0, "x", "Unknown LCD1602 handle 7"},
        {100000, 0, 0, "x", "Unknown LCD1602 handle 100000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(LCD1602KeyDispStr(c.handle, c.column, c.line, c.text), -1);
        EXPECT_STREQ(getLastError(), c.message);
    }
    EXPECT_EQ(LCD1602DispLines(handle, "x", nullptr), -1);
    EXPECT_STREQ(getLastError(), "LCD1602 text for line 1 is null");
    EXPECT_EQ(LCD1602GetKey(-5), -1);
    EXPECT_EQ(LCD1602DeInit(-5), -1);
    EXPECT_EQ(board.line(0), padded("          ABCDEF")) << "refused calls leave the display alone";
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

TEST(Lcd, KeysBitByBitAndTogether) {
    Board board(Kind::Keys);
    const int handle = board.open();
    ASSERT_GE(handle, 0);
    struct Case {
        std::initializer_list<int> pressed;
        int value;
    };
    const Case cases[] = {{{}, 31}, {{0}, 30}, {{1}, 29}, {{2}, 27}, {{3}, 23},
                          {{4}, 15}, {{0, 1}, 28}, {{2, 4}, 11}, {{0, 1, 2, 3, 4}, 0}};
    for (const Case &c : cases) {
        for (int key = 0; key < 5; ++key) {
            board.setKey(key, false);
        }
        for (int key : c.pressed) {
            board.setKey(key, true);
        }
        EXPECT_EQ(LCD1602GetKey(handle), c.value);
    }
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

// Key reads at the bus's limit: the first after a display write sets the
// pointer to GPIOA in one combined transaction (4 bytes); then the pointer
// stays there and each read is the address and one byte.
// (The scrub's slices ride on the calls, one every few hundred
// milliseconds: a read that carries one costs more, and moves the pointer
// for the read after it. Such reads are told apart by their size.)
TEST(Lcd, KeyReadsCostTwoBytesWhileThePointerRestsOnGpioA) {
    constexpr std::uint64_t kSlice = 12; // a read costing more than this carried a slice
    constexpr std::uint64_t kCheck = 8 + 4; // one that carried the power check, then GPIOA by its address
    Board board(Kind::Keys);
    const int handle = board.open();
    ASSERT_GE(handle, 0);
    const auto readCost = [&] {
        const std::uint64_t before = board.bytes();
        EXPECT_GE(LCD1602GetKey(handle), 0);
        return board.bytes() - before;
    };
    // A display write moves the pointer: the next read sets it again.
    int writes = 0;
    const auto readAfterWrite = [&] {
        std::uint64_t cost = 0;
        for (int attempt = 0; attempt < 3 && (cost == 0 || cost > kSlice); ++attempt) {
            const std::string time = "12:00:0" + std::to_string(writes++ % 10); // each a change
            EXPECT_EQ(LCD1602KeyDispStr(handle, 0, 1, time.c_str()), 0);
            cost = readCost();
        }
        return cost;
    };
    EXPECT_EQ(readAfterWrite(), 4u) << "register address, repeated start, GPIOA";
    constexpr int kReads = 100;
    int bare = 0, carried = 0;
    for (int read = 0; read < kReads; ++read) {
        board.setKey(read % 5, read % 2 == 0);
        const std::uint64_t cost = readCost();
        bare += cost == 2;
        carried += cost >= kCheck;
        EXPECT_TRUE(cost == 2 || cost == 4 || cost == kCheck || cost > kSlice) << "read " << read << ": " << cost << " bytes";
    }
    EXPECT_GE(bare, kReads - 3 * (carried + 1)) << carried << " reads carried a slice";
    EXPECT_EQ(readAfterWrite(), 4u);
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

// Another client moves the pointer (here to IODIRA): the spare bits of port
// A show it, and the read goes by GPIOA's address instead of misreading.
TEST(Lcd, KeyReadNoticesAMovedPointer) {
    Board board(Kind::Keys);
    const int handle = board.open();
    ASSERT_GE(handle, 0);
    ASSERT_EQ(LCD1602GetKey(handle), 31);
    board.setKey(2, true);
    const int fd = ::open("/dev/i2c-1", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ioctl(fd, I2C_SLAVE, 0x20), 0);
    const unsigned char iodirA = 0x00; // bank 1
    ASSERT_EQ(::write(fd, &iodirA, 1), 1);
    ::close(fd);
    EXPECT_EQ(LCD1602GetKey(handle), 27) << "F3, not IODIRA's bits";
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

// One display, one copy: a second Init of the same display is another
// handle on it, initialised again; writes through either handle agree.
TEST(Lcd, TwoHandlesOnOneDisplayShareItsCopy) {
    Board board(Kind::Keys);
    const int before = openDeviceNodes();
    const int first = board.open();
    ASSERT_GE(first, 0) << getLastError();
    ASSERT_EQ(LCD1602KeyDispStr(first, 0, 0, "old"), 0);
    const int second = board.open();
    ASSERT_GE(second, 0) << getLastError();
    EXPECT_NE(first, second);
    EXPECT_EQ(board.line(0), padded("")) << "an Init clears, as it always does";
    ASSERT_EQ(LCD1602KeyDispStr(first, 0, 0, "AAAA"), 0);
    ASSERT_EQ(LCD1602KeyDispStr(second, 3, 0, "B"), 0);
    EXPECT_EQ(board.line(0), padded("AAAB"));
    ASSERT_EQ(LCD1602KeyDispStr(first, 4, 0, "C"), 0);
    EXPECT_EQ(board.line(0), padded("AAABC")) << "the first handle sees the second's write";
    EXPECT_EQ(openDeviceNodes(), before + 1) << "one descriptor for the display";
    EXPECT_EQ(LCD1602DeInit(first), 0);
    EXPECT_EQ(openDeviceNodes(), before + 1) << "the other handle keeps it open";
    EXPECT_EQ(LCD1602KeyDispStr(second, 0, 1, "still here"), 0);
    EXPECT_EQ(LCD1602DeInit(second), 0);
    EXPECT_EQ(openDeviceNodes(), before) << "closed with the last handle";
}

// A handle kept after its release names no display, not the next one
// opened in its place: every call on it fails and the new display keeps
// its text.
TEST(Lcd, AReleasedHandleStaysUnknownAfterItsSlotIsTakenAgain) {
    Board board(Kind::Plain27);
    const int stale = board.open();
    ASSERT_GE(stale, 0) << getLastError();
    ASSERT_EQ(LCD1602DeInit(stale), 0);
    const int fresh = board.open();
    ASSERT_GE(fresh, 0) << getLastError();
    EXPECT_NE(fresh, stale);
    ASSERT_EQ(LCD1602DispLines(fresh, "fresh", ""), 0);
    EXPECT_EQ(LCD1602DispLines(stale, "stale", ""), -1);
    EXPECT_EQ(std::string(getLastError()), "Unknown LCD1602 handle " + std::to_string(stale));
    EXPECT_EQ(LCD1602DeInit(stale), -1);
    EXPECT_EQ(board.line(0), padded("fresh"));
    EXPECT_EQ(LCD1602DeInit(fresh), 0);
}

TEST(Lcd, RunningOutOfHandlesFailsWithAMessage) {
    Board board(Kind::Plain27);
    std::vector<int> handles;
    for (int i = 0; i < 8; ++i) {
        handles.push_back(board.open());
        ASSERT_GE(handles.back(), 0) << getLastError();
    }
    EXPECT_EQ(board.open(), -1);
    EXPECT_STREQ(getLastError(), "LCD1602 on /dev/i2c-1: all 8 display handles are in use");
    for (int handle : handles) {
        EXPECT_EQ(LCD1602DeInit(handle), 0);
    }
    const int again = board.open();
    EXPECT_GE(again, 0) << "free again";
    EXPECT_EQ(LCD1602DeInit(again), 0);
}

// A display left open on a bus whose node was then made anew (a driver
// reloaded; here a test bed replaced) is not the display on the new node:
// the new one is opened, not the old descriptor used.
TEST(Lcd, ABusNodeMadeAnewIsAnotherDisplay) {
    int stale = -1;
    {
        periphsim::Testbed testbed;
        periphsim::ViolationLog violations;
        periphsim::Pcf8574Model plain(violations, "plain", 0x27, false);
        periphsim::VirtualI2cBus bus(testbed, kBus);
        bus.attach(plain);
        stale = LCD1602Init(kBus);
        ASSERT_GE(stale, 0) << getLastError();
    }
    Board board(Kind::Plain27);
    const int handle = board.open();
    ASSERT_GE(handle, 0) << getLastError();
    EXPECT_NE(handle, stale);
    ASSERT_EQ(board.write(handle, 0, "fresh"), 0) << getLastError();
    EXPECT_EQ(board.line(0), padded("fresh"));
    EXPECT_EQ(LCD1602DeInit(handle), 0);
    EXPECT_EQ(LCD1602DeInit(stale), 0);
}

TEST(Lcd, PlainDisplayHasNoKeys) {
    Board board(Kind::Plain27);
    const int handle = board.open();
    ASSERT_GE(handle, 0);
    EXPECT_EQ(LCD1602GetKey(handle), -1);
    EXPECT_STREQ(getLastError(), "LCD1602 on /dev/i2c-1 has no keys");
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

// The plain display's check reads its expander's port: its cost on the
// bus, which is what a program pays once a second on top of its own writes (a call made when the check is due,
// against the same call made when it is not).
// A call that checks sends no scrub slice, so the check's cost is the
// difference to the same call's cheapest.
TEST(Lcd, PowerCheckReadsTheExpanderPortIn2Bytes) {
    Board board(Kind::Plain27);
    const int handle = board.open();
    ASSERT_GE(handle, 0) << getLastError();
    struct Case {
        const char *what;
        bool clear;
        std::uint64_t bytes;     // the check's, over the cheapest call
        std::uint64_t cheapest;  // the call's without the check
    };
    // One read of the port (its address and a byte), wherever the
    // controller's counter is. A clear of a display blank since its own
    // clear is that check, due or not.
    const Case cases[] = {{"after text", false, 2, 0}, {"after a clear", true, 0, 2}};
    const auto call = [&](bool clear) {
        const std::uint64_t before = board.bytes();
        EXPECT_EQ(clear ? LCD1602Clear(handle) : LCD1602DispLines(handle, "text", ""), 0) << getLastError();
        return board.bytes() - before;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        call(c.clear);
        std::uint64_t cheapest = call(c.clear);
        for (int again = 0; again < 4; ++again) {
            cheapest = std::min(cheapest, call(c.clear));
        }
        EXPECT_EQ(cheapest, c.cheapest);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(call(c.clear) - cheapest, c.bytes);
    }
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

// A controller that has just had power is still busy with its reset: the
// busy flag says so, and the library waits its power-on time (the model
// flags a write before it is over). One powered long ago needs no wait,
// though its expander shows its power-on state too. On the MCP23017 the
// flag is read with D4..D7 left inputs, as the chip powers up.
TEST(Lcd, OnlyAControllerStillInItsResetGetsItsPowerOnTime) {
    for (const Kind kind : {Kind::Plain27, Kind::Keys}) {
        for (const bool longAgo : {false, true}) {
            SCOPED_TRACE(std::string(kindName(kind)) + (longAgo ? ", powered long ago" : ", powered just now"));
            Board board(kind);
            board.bus().powerCycle(board.address());
            if (longAgo) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            // The longest pause between the open's transfers (model time).
            periphsim::Micros lastEnd = -1, longestGap = 0;
            board.bus().onTransfer([&] {
                const periphsim::Micros end = board.bus().now();
                longestGap = lastEnd < 0 ? 0 : std::max(longestGap, end - lastEnd);
                lastEnd = end;
            });
            const int handle = board.open();
            ASSERT_GE(handle, 0) << getLastError();
            board.bus().onTransfer(nullptr);
            // Just now, a write before the reset is over is flagged by the
            // model. Long ago, no pause reaches the power-on time; but an
            // emulator's pauses (qemu-user translating new code) may.
            if (longAgo && std::getenv("PERIPH_EMULATED") == nullptr) {
                EXPECT_LT(longestGap, 14'000) << "no power-on wait";
            }
            ASSERT_EQ(board.write(handle, 0, "powered"), 0);
            ASSERT_EQ(board.write(handle, 1, "just now"), 0);
            EXPECT_EQ(board.line(0).substr(0, 7), "powered");
            EXPECT_EQ(board.line(1).substr(0, 8), "just now");
            EXPECT_EQ(LCD1602DeInit(handle), 0);
        }
    }
}

// Recovery of the display with keys from a chip left in bank 0 with port B
// still driven (a recovery cut short, or another program), and under noise
// that cuts recoveries short: no transfer ever leaves the backlight off.
TEST(Lcd, RecoveryNeverSwitchesTheBacklightOff) {
    Board board(Kind::Keys);
    const int handle = board.open();
    ASSERT_GE(handle, 0) << getLastError();
    ASSERT_EQ(LCD1602KeyDispStr(handle, 0, 0, "#Default"), 0);
    int darkTransfers = 0;
    board.bus().onTransfer([&] { darkTransfers += !board.keys().backlight(); });
    const int fd = ::open("/dev/i2c-1", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ioctl(fd, I2C_SLAVE, 0x20), 0);
    const unsigned char toBank0[] = {0x05, 0x00}; // IOCON in bank 1
    ASSERT_EQ(::write(fd, toBank0, sizeof toBank0), static_cast<ssize_t>(sizeof toBank0));
    ::close(fd);
    // The read finds the chip unconfigured and brings it back within the call.
    ASSERT_EQ(LCD1602GetKey(handle), 31) << getLastError();
    EXPECT_EQ(board.line(0), padded("#Default"));

    board.bus().addNoise(board.address(), 3, std::chrono::milliseconds(1500));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int pass = 0; std::chrono::steady_clock::now() < until; ++pass) {
        LCD1602GetKey(handle);
        LCD1602KeyDispStr(handle, 0, 1, pass % 2 ? "tick" : "tock");
    }
    ASSERT_EQ(LCD1602KeyDispStr(handle, 0, 1, "quiet"), 0) << getLastError();
    EXPECT_EQ(board.line(0), padded("#Default"));
    EXPECT_EQ(board.line(1), padded("quiet"));
    board.bus().onTransfer(nullptr);
    EXPECT_EQ(darkTransfers, 0) << "transfers that left the backlight off";
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

// Two displays on two buses and a second handle on one of them, driven from
// four threads: every call succeeds, each thread's error record is its own,
// and the displays end showing what their last writers wrote.
TEST(Lcd, FourThreadsOnTwoDisplaysAndASharedHandle) {
    periphsim::Testbed testbed;
    periphsim::ViolationLog violations;
    periphsim::Mcp23017Model keysDisplay(violations, "keys");
    periphsim::Pcf8574Model plainDisplay(violations, "plain", 0x27);
    periphsim::VirtualI2cBus keysBus(testbed, 1), plainBus(testbed, 2); // gone before the models
    keysBus.attach(keysDisplay);
    plainBus.attach(plainDisplay);
    const int keys = LCD1602KeyInit(1), plain = LCD1602Init(2);
    ASSERT_GE(keys, 0) << getLastError();
    ASSERT_GE(plain, 0) << getLastError();
    const int shared = LCD1602KeyInit(1); // the same display, another handle
    ASSERT_GE(shared, 0) << getLastError();
    constexpr int kPasses = 200;
    std::atomic<int> failures{0};
    auto run = [&](auto body) {
        return std::thread([&, body] {
            for (int pass = 0; pass < kPasses; ++pass) {
                failures += body(pass) < 0;
            }
            // Another thread's failure is not this one's.
            if (LCD1602GetKey(-1) != -1 || std::string(getLastError()) != "Unknown LCD1602 handle -1") {
                ++failures;
            }
        });
    };
    std::thread threads[] = {
        run([&](int) { return LCD1602GetKey(keys); }),
        run([&](int pass) { return LCD1602KeyDispStr(keys, 0, 0, pass % 2 ? "pass odd " : "pass even"); }),
        run([&](int pass) { return LCD1602KeyDispStr(shared, 0, 1, std::to_string(pass).c_str()); }),
        run([&](int pass) { return LCD1602DispLines(plain, "plain", std::to_string(pass).c_str()); }),
    };
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    keysBus.inspect([&] {
        EXPECT_EQ(keysDisplay.lcd().visibleLine(0), padded("pass odd"));
        EXPECT_EQ(keysDisplay.lcd().visibleLine(1).substr(0, 3), std::to_string(kPasses - 1));
    });
    plainBus.inspect([&] { EXPECT_EQ(plainDisplay.lcd().visibleLine(1), padded(std::to_string(kPasses - 1))); });
    for (const auto &violation : violations.all()) {
        ADD_FAILURE() << violation.device << ": " << violation.what;
    }
    for (int handle : {keys, shared, plain}) {
        EXPECT_EQ(LCD1602DeInit(handle), 0);
    }
}

TEST(Lcd, OutOfStepControllerIsBroughtBackIntoStep) {
    Board board(Kind::Plain27);
    // Another program left the controller in 4-bit mode, half-way through an
    // instruction (one nibble sent).
    const int fd = ::open("/dev/i2c-1", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ioctl(fd, I2C_SLAVE, 0x27), 0);
    // E falls alone, then the 8-bit "function set 4-bit", then one nibble.
    const unsigned char toFourBit[] = {0xFB, 0x08, 0x2C, 0x28};
    const unsigned char halfInstruction[] = {0xCC, 0xC8};
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the model's power-on time
    ASSERT_EQ(::write(fd, toFourBit, sizeof toFourBit), static_cast<ssize_t>(sizeof toFourBit));
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the first function set's 4.1 ms
    ASSERT_EQ(::write(fd, halfInstruction, sizeof halfInstruction), static_cast<ssize_t>(sizeof halfInstruction));
    ::close(fd);
    board.bus().inspect([&] { ASSERT_TRUE(board.lcd().fourBitMode()); });

    const int handle = board.open();
    ASSERT_GE(handle, 0) << getLastError();
    ASSERT_EQ(LCD1602DispLines(handle, "in step", "again"), 0);
    EXPECT_EQ(board.line(0), padded("in step"));
    EXPECT_EQ(board.line(1), padded("again"));
    EXPECT_EQ(LCD1602DeInit(handle), 0);
}

} // namespace
