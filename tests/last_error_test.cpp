// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "periph.h"

// Pins down the record that setLastError formats printf-style and getLastError reads back. The
// return value is the length stored, 13 for "Fail to add 3", or -1 for a null format; the text
// stops at 255 characters, and threads do not see each other's.
TEST(LastError, StoresFormattedMessageAndClears) {
    EXPECT_EQ(setLastError("Fail to %s %d", "add", 3), 13);
    EXPECT_STREQ(getLastError(), "Fail to add 3");
    clearLastError();
    EXPECT_STREQ(getLastError(), "");
}

TEST(LastError, LongMessageIsCutShortAndTerminated) {
    const std::string longText(1000, 'x');
    EXPECT_EQ(setLastError("%s", longText.c_str()), 255);
    EXPECT_EQ(std::string(getLastError()), std::string(255, 'x'));
    // A shorter message after a long one leaves nothing of the old one behind.
    setLastError("short");
    EXPECT_STREQ(getLastError(), "short");
}

TEST(LastError, TheRecordMayBeAnArgument) {
    setLastError("no answer");
    // The argument is the record itself, so the old text must be read before it is overwritten: 6
    // characters of "init: " and 9 of "no answer" make 15.
    EXPECT_EQ(setLastError("init: %s", getLastError()), 15);
    EXPECT_STREQ(getLastError(), "init: no answer");
    // Cut short where the old record is longer than what is left.
    const std::string longText(250, 'y');
    setLastError("%s", longText.c_str());
    setLastError("prefix %s", getLastError());
    // "prefix " takes 7 of the 255, which leaves room for 248 of the 250 y's.
    EXPECT_EQ(std::string(getLastError()), "prefix " + std::string(248, 'y'));
}

TEST(LastError, NullFormatEmptiesTheRecord) {
    setLastError("old");
    EXPECT_EQ(setLastError(nullptr), -1);
    EXPECT_STREQ(getLastError(), "");
}

TEST(LastError, EachThreadHasItsOwnRecord) {
    setLastError("main thread");
    std::string seenByOther;
    std::thread other([&] {
        seenByOther = getLastError();
        setLastError("other thread");
    });
    other.join();
    EXPECT_EQ(seenByOther, "");
    EXPECT_STREQ(getLastError(), "main thread");
}
