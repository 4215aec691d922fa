// SPDX-License-Identifier: MIT
// Programs that nobody in this project wrote, under boardsim: i2c-tools and
// a python3-smbus2 script written from the datasheets. The models must take
// them as the hardware would, and still flag the client that breaks the
// timing.
#include <gtest/gtest.h>

#include "boardsim_run.h"

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSmbus2Script = std::string(CLIENTS_DIR) + "/lcd_smbus2.py";
// Python under the sanitizer build's preloaded runtime would report the
// interpreter's own leaks as the test's.
constexpr const char *kPython = "env";
const std::string kPythonArgs = "ASAN_OPTIONS=detect_leaks=0 " PYTHON3 " " + kSmbus2Script;

// The addresses an i2cdetect table shows as answering.
std::set<int> detected(const std::string &table) {
    std::set<int> found;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 4 || line[2] != ':') {
            continue;
        }
        const int row = std::stoi(line.substr(0, 2), nullptr, 16);
        std::istringstream cells(line.substr(3));
        // Each cell is three characters; the first row starts at column 3.
        for (std::size_t column = 0; 4 + column * 3 + 1 < line.size(); ++column) {
            const std::string cell = line.substr(4 + column * 3, 2);
            if (cell != "--" && cell != "  " && cell != "UU") {
                found.insert(row + static_cast<int>(column));
            }
        }
    }
    return found;
}

TEST_F(Boardsim, I2cdetectFindsExactlyTheExpanders) {
    struct Case {
        std::vector<std::string> args;
        std::set<int> expected;
    };
    const Case cases[] = {
        {{"-y", "0"}, {0x20}},
        {{"-y", "3"}, {0x27}},
        {{"-y", "-r", "0"}, {0x20}},
        {{"-y", "-r", "3"}, {0x27}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back() + (c.args.size() > 2 ? " -r" : ""));
        const Outcome run = this->run("i2cdetect", "10000 quit\n", c.args);
        EXPECT_EQ(run.status, 0) << run.stdoutText;
        EXPECT_EQ(detected(run.stdoutText), c.expected) << run.stdoutText;
        EXPECT_TRUE(run.events({"\"violation\""}).empty());
    }
}

TEST_F(Boardsim, I2cToolsReadTheMcp23017sResetValues) {
    const Outcome run = this->run("sh", "10000 quit\n",
                                  {"-c", "'i2cget -y 0 0x20 0x00 && i2cget -y 0 0x20 0x0a && "
                                         "i2cset -y 0 0x20 0x0c 0x1f && i2cget -y 0 0x20 0x12 && "
                                         "i2cset -y 0 0x20 0x0c 0x00 && i2cdump -y -r 0x00-0x1a 0 0x20 b'"});
    ASSERT_EQ(run.status, 0) << run.stdoutText;
    // IODIRA reads 0xFF, IOCON 0; with the pull-ups on, the five keys read high.
    EXPECT_EQ(run.stdoutText.rfind("0xff\n0x00\n0x1f\n", 0), 0u) << run.stdoutText;
    // IODIRA/B 0xFF, every other register 0, GPIOB the display's pull-ups;
    // past the map (0x16..0x1a) acknowledged, reading 0.
    EXPECT_NE(run.stdoutText.find("00: ff ff 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), std::string::npos)
        << run.stdoutText;
    EXPECT_NE(run.stdoutText.find("10: 00 00 00 ff 00 00 00 00 00 00 00"), std::string::npos) << run.stdoutText;
    EXPECT_TRUE(run.events({"\"violation\""}).empty());
}

// i2c-tools against the modules whose controller speaks I2C itself, as
// their datasheets frame it: i2cdetect finds the Grove module's controller
// and backlight chip by quick writes; the PCA9633 reads its power-on MODE1
// and lights red from LEDOUT; control bytes put text on the AiP31068L and set
// the ST7032i's contrast through its extended table. No read of either
// controller, no violation.
TEST_F(Boardsim, I2cToolsDriveTheNativeModulesAsTheirDatasheetsSay) {
    const Outcome run = this->run(
        "sh", "10000 quit\n",
        {"-c", "'i2cdetect -y 1 && i2cget -y 1 0x62 0x00 && i2cset -y 1 0x62 0x00 0x00 && "
               "i2cset -y 1 0x62 0x08 0x10 && i2cset -y 1 0x3e 0x80 0x38 0x80 0x0c i && "
               "i2cset -y 1 0x3e 0x40 0x48 0x69 i && "
               "i2cset -y 5 0x3e 0x00 0x38 0x39 0x14 0x7a 0x56 0x6c 0x38 0x0c i && "
               "i2cset -y 5 0x3e 0xc0 0x4f 0x40 0x6b i'"},
        "--display grove=1:0x3e:grove-rgb-v4 --display cog=5:0x3e:st7032i");
    ASSERT_EQ(run.status, 0) << run.stdoutText;
    EXPECT_EQ(detected(run.stdoutText), (std::set<int>{0x3E, 0x62})) << run.stdoutText;
    EXPECT_NE(run.stdoutText.find("\n0x11\n"), std::string::npos) << "MODE1 at power-on: SLEEP and ALLCALL";
    const nlohmann::json grove = run.lastFrame("grove");
    ASSERT_FALSE(grove.is_null());
    EXPECT_EQ(logBytes(grove.at("line0")), "Hi              ");
    EXPECT_TRUE(grove.at("on").get<bool>());
    EXPECT_EQ(grove.at("colour"), "red") << "PWM2 is red";
    const nlohmann::json cog = run.lastFrame("cog");
    ASSERT_FALSE(cog.is_null());
    EXPECT_EQ(logBytes(cog.at("line0")), "Ok              ") << "0xC0: one data byte, then a control byte";
    EXPECT_EQ(cog.at("contrast"), 0x2A);
    EXPECT_TRUE(cog.at("on").get<bool>()) << "booster and follower on";
    EXPECT_TRUE(run.eventsOf("violation").empty()) << run.eventsOf("violation").front().dump();
}

TEST_F(Boardsim, Smbus2ScriptFromTheDatasheetShowsItsText) {
    for (const char *khz : {"0", "100"}) {
        SCOPED_TRACE(std::string("--bus-khz ") + khz);
        // It polls the busy flag after the clear: set at first, then clear.
        // On a loaded machine the script can be so slow that the clear is
        // over by its first read, so up to three runs may show it set; each
        // must show the text with no violation.
        bool busySeen = false;
        for (int attempt = 0; attempt < 3 && !busySeen; ++attempt) {
            const Outcome run = this->run(kPython, "20000 quit\n", {kPythonArgs, "'from the'", "datasheet"},
                                          std::string("--bus-khz ") + khz);
            EXPECT_EQ(run.status, 0) << run.stdoutText;
            const std::vector<std::string> frames = run.events({"\"frame\"", "\"display\":\"plain\""});
            ASSERT_FALSE(frames.empty());
            const nlohmann::json last = Outcome::parse(frames.back());
            EXPECT_EQ(logBytes(last.at("line0")), "from the        ") << frames.back();
            EXPECT_EQ(logBytes(last.at("line1")), "datasheet       ") << frames.back();
            const std::size_t times = run.stdoutText.find("the busy flag was set ");
            ASSERT_NE(times, std::string::npos) << run.stdoutText;
            busySeen = std::stoi(run.stdoutText.substr(times + 22)) >= 1;
            EXPECT_TRUE(run.events({"\"violation\""}).empty());
        }
        EXPECT_TRUE(busySeen) << "no run read the busy flag set";
    }
}

// A client that is late by itself cannot be told from one descheduled on a
// loaded machine: a fault that depends on a short gap may be tried again.
// The waits after the first two function sets are datasheet margins (a
// warning, and exit 86 under --strict, as the tests run).
template <typename Run> bool flaggedWithin(int attempts, Run run, const char *event = "\"warning\"") {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const Outcome outcome = run();
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 86) << outcome.stdoutText;
        if (outcome.status == 86 &&
            !outcome.events({event, "\"display\":\"plain\"", "before the previous instruction finished"}).empty()) {
            return true;
        }
    }
    return false;
}

// The first two 0x3 nibbles 1 ms apart, where the datasheet wants 4.1 ms (as
// the tutorials' drivers send them): a warning the summary counts, which
// fails only a run under --strict.
TEST_F(Boardsim, ClientThatBreaksTheInitTimingIsFlagged) {
    EXPECT_TRUE(flaggedWithin(5, [&] { return this->run(kPython, "20000 quit\n", {kPythonArgs, "--first-gap-ms", "1"}); }));
    // Without --strict the run passes, the warning counted (a descheduled
    // client may wait long enough by itself: it may be tried again).
    strict_ = false;
    int warned = 0;
    for (int attempt = 0; attempt < 5 && warned == 0; ++attempt) {
        const Outcome lenient = this->run(kPython, "20000 quit\n", {kPythonArgs, "--first-gap-ms", "1"});
        EXPECT_EQ(lenient.status, 0) << lenient.stdoutText;
        EXPECT_TRUE(lenient.events({"\"violation\""}).empty()) << lenient.stdoutText;
        const std::vector<std::string> exits = lenient.events({"\"exit\""});
        ASSERT_EQ(exits.size(), 1u);
        warned = std::stoi(Outcome::field(exits[0], "warnings"));
    }
    EXPECT_GE(warned, 1) << "the margin is counted";
}

// At 400 kHz two bytes take 45 us, so a transfer's own bus time no longer
// covers the 100 us after the second function set; nor may the umockdev
// round trip. The raw client streams its nibbles as a library does. Whether
// a run shows the omission depends on how much the umockdev round trips of
// that run vary against 100 us: on an idle machine about two runs in three
// did, on a loaded or slower one none in ten. So up to eight may try, and
// when none shows it the case is skipped with the round trips measured,
// not passed; a client that waits must pass every run. (It is left out of
// the sanitizer presets, whose slower clients hide the omission always.)
TEST_F(Boardsim, LeftOutWaitAfterTheSecondFunctionSetIsFlaggedAt400kHz) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Outcome run = this->run(RAW_INIT, "10000 quit\n", {}, "--bus-khz 400");
        EXPECT_EQ(run.status, 0) << run.stdoutText;
    }
    std::string roundTrips;
    const bool flagged = flaggedWithin(8, [&] {
        Outcome outcome = this->run(RAW_INIT, "10000 quit\n", {"--skip-second-wait"}, "--bus-khz 400");
        for (const std::string &line : outcome.events({"\"round_trip_us\""})) {
            // Appended a piece at a time: g++ 12 misreads a string sum here at -O2.
            roundTrips += ' ';
            roundTrips.append(line, line.find("\"buses\""));
        }
        return outcome;
    });
    if (!flagged) {
        GTEST_SKIP() << "no run showed the left-out 100 us wait; the round trips were" << roundTrips;
    }
}

} // namespace
