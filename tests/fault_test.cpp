// SPDX-License-Identifier: MIT
// Faults through boardsim's script: buttonmenu under 1000 random key events
// with displays unplugged, power-cycled, NACKing and with bytes corrupted at
// random, on a normal
// and a slow bus; bannerdemo run 1000 times; the sensor driver failing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "boardsim_run.h"

namespace {

const char *const kTitles[5] = {"#F1-IP address", "#F2-Your favor", "#F3-Your idea", "#F4-About", "#Default"};
const char *const kKeys[5] = {"F1", "F2", "F3", "F4", "F5"};

// How soon the driver notices a display that came back powered up: the
// next key read (15 ms), and the bus time of the writes before it.
constexpr long kNoticed = 100;

// What no read can see (a corrupted byte) is mended by the scrub within its
// period and two calls; buttonmenu calls every few milliseconds.
constexpr long kScrubBound = 2000 + 250;

struct RandomRun {
    std::string script;
    std::vector<long> powerUps;   // every power cycle and replug, ms
    std::vector<long> corruptions; // every corrupted transfer, ms
    long lastFault = 0;           // the replug that ends the last fault
    int lastKey = 0;              // pressed cleanly before the last fault
    long quitAt = 0;
};

// 1000 key events 10..30 ms apart (about 20 s; the environment's
// PERIPH_STORM_EVENTS sets another count), a fault every second or so, then
// a clean press, a last unplug and replug, and 1.5 s to settle.
RandomRun makeRandomRun(unsigned seed) {
    const char *const events = std::getenv("PERIPH_STORM_EVENTS");
    const int count = events != nullptr && std::atoi(events) > 0 ? std::atoi(events) : 1000;
    std::mt19937 random(seed);
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    RandomRun run;
    std::ostringstream script;
    long t = 800;
    bool down[5] = {};
    long nextFault = t + between(500, 1500);
    for (int event = 0; event < count; ++event) {
        const int key = between(0, 4);
        down[key] = !down[key];
        script << t << (down[key] ? " press " : " release ") << kKeys[key] << "\n";
        if (t >= nextFault) {
            switch (between(0, 3)) {
            case 0: {
                const long replug = t + between(50, 600);
                script << t << " unplug keys\n" << replug << " replug keys\n";
                run.powerUps.push_back(replug);
                break;
            }
            case 1:
                script << t << " powercycle keys\n";
                run.powerUps.push_back(t);
                break;
            case 2:
                script << t << " nack keys " << between(1, 3) << "\n";
                break;
            default: // noise on a byte of the next transfer: a bit flipped, or a NACK after it
                if (between(0, 3) == 0) {
                    script << t << " corrupt keys cut " << between(0, 6) << "\n";
                } else {
                    script << t << " corrupt keys flip " << between(0, 6) << " " << (1 << between(0, 7)) << "\n";
                }
                run.corruptions.push_back(t);
                break;
            }
            nextFault = t + between(700, 2000);
        }
        t += between(10, 30);
    }
    t += 700; // past any replug still pending
    for (int key = 0; key < 5; ++key) {
        if (down[key]) {
            script << t << " release " << kKeys[key] << "\n";
        }
    }
    run.lastKey = between(0, 4);
    script << t + 300 << " hold " << kKeys[run.lastKey] << " 150\n";
    script << t + 800 << " unplug keys\n";
    run.lastFault = t + 1100;
    script << run.lastFault << " replug keys\n";
    run.powerUps.push_back(run.lastFault);
    // Past the last corruption's bound too, with a second to spare.
    run.quitAt = std::max(run.lastFault + 1500, (run.corruptions.empty() ? 0 : run.corruptions.back()) + kScrubBound + 1000);
    script << run.quitAt << " quit\n";
    run.script = script.str();
    return run;
}

class FaultRun : public Boardsim, public testing::WithParamInterface<unsigned> {};

TEST_P(FaultRun, ButtonmenuKeepsRunningAndShowsItsPageAfterTheLastFault) {
    const unsigned khz = GetParam();
    const RandomRun plan = makeRandomRun(20261222u + khz);
    const Outcome run = this->run(BUTTONMENU, plan.script, {}, "--bus-khz " + std::to_string(khz));
    EXPECT_FALSE(run.events({"\"exit\"", "\"ended_by_boardsim\":true"}).empty()) << "buttonmenu ended before the quit";
    // boardsim reports any violation in its status; the checks below allow
    // them only right after a fault.
    // boardsim runs strict: a datasheet margin left out counts as well.
    std::vector<std::string> flagged = run.events({"\"violation\""});
    for (const std::string &warning : run.events({"\"event\":\"warning\""})) {
        flagged.push_back(warning);
    }
    EXPECT_EQ(run.status, flagged.empty() ? 0 : 86);
    // Within a second of the last fault the display shows the page of the
    // last key pressed, and keeps showing it from the last corruption's
    // bound on (a corrupted byte before the replug may show until then).
    const std::string title = "\"line0\":\"" + std::string(kTitles[plan.lastKey]);
    const long mended = std::max(plan.lastFault + 1000, plan.corruptions.empty() ? 0 : plan.corruptions.back() + kScrubBound);
    bool shownInTime = false;
    for (const std::string &frame : run.events({"\"frame\"", "\"display\":\"keys\""})) {
        const long t = std::stol(Outcome::field(frame, "t"));
        if (t <= plan.lastFault) {
            continue;
        }
        if (t <= plan.lastFault + 1000) {
            shownInTime = shownInTime || frame.find(title) != std::string::npos;
        }
        if (t > mended) {
            EXPECT_NE(frame.find(title), std::string::npos) << "after the last fault: " << frame;
        }
    }
    EXPECT_TRUE(shownInTime) << "no frame with " << title << " within 1 s of the replug at " << plan.lastFault;
    // A protocol violation may only follow a power cycle or a replug, which
    // leave a controller that needs its power-on wait: written to before
    // the driver notices, which its next key read does (every 15 ms); or a
    // corrupted byte, whatever it made of the expander's pins, until the
    // scrub's bound.
    for (const std::string &violation : flagged) {
        const long t = std::stol(Outcome::field(violation, "t"));
        const bool afterPowerUp = std::any_of(plan.powerUps.begin(), plan.powerUps.end(),
                                              [&](long powerUp) { return t >= powerUp && t <= powerUp + kNoticed; });
        const bool afterCorruption = std::any_of(plan.corruptions.begin(), plan.corruptions.end(),
                                                 [&](long corrupted) { return t >= corrupted && t <= corrupted + kScrubBound; });
        EXPECT_TRUE(afterPowerUp || afterCorruption) << violation;
    }
    // After a thousand key events and the faults, buttonmenu holds as many
    // descriptors as after a clean start.
    const Outcome clean = this->run(BUTTONMENU, "1500 quit\n", {}, "--bus-khz " + std::to_string(khz));
    const std::vector<std::string> ends = run.events({"\"exit\""}), cleanEnds = clean.events({"\"exit\""});
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_EQ(cleanEnds.size(), 1u);
    EXPECT_GT(std::stoi(Outcome::field(cleanEnds[0], "descriptors")), 3);
    EXPECT_EQ(Outcome::field(ends[0], "descriptors"), Outcome::field(cleanEnds[0], "descriptors"));
    const std::size_t faults = run.events({"\"unplug\""}).size() + run.events({"\"powercycle\""}).size() +
                               run.events({"\"nack\""}).size() + run.events({"\"corrupt\""}).size();
    RecordProperty("faults", static_cast<int>(faults));
    std::printf("bus %u kHz: %zu faults survived, %zu key changes, %zu violations right after faults\n", khz, faults,
                run.events({"\"key\""}).size(), flagged.size());
}

INSTANTIATE_TEST_SUITE_P(Buses, FaultRun, testing::Values(100u, 20u),
                         [](const testing::TestParamInfo<unsigned> &info) {
                             return std::to_string(info.param) + "kHz";
                         });

// Electrical noise on the keys display's bus: one transfer in seven fails
// for 12 s while twenty keys are held half a second each. Every page must
// be drawn while its key is held (19 of 20 at least), and once the noise
// ends the default page must show within 100 ms with no dark or blank frame.
TEST_F(Boardsim, NoisyBusStillShowsEveryPageAndComesBackClean) {
    constexpr long kNoiseFrom = 1000, kNoiseFor = 12400, kNoiseEnd = kNoiseFrom + kNoiseFor;
    constexpr int kPresses = 20;
    const int pages[] = {1, 2, 3}; // F2, F3, F4: each press draws a page other than the last
    std::ostringstream script;
    script << kNoiseFrom << " noise keys 7 " << kNoiseFor << "\n";
    std::vector<long> pressedAt;
    for (int press = 0; press < kPresses; ++press) {
        const long at = 1200 + press * 600L;
        pressedAt.push_back(at);
        script << at << " hold " << kKeys[pages[press % 3]] << " 500\n";
    }
    script << kNoiseEnd - 100 << " hold F5 80\n" << kNoiseEnd + 1100 << " quit\n";
    const Outcome run = this->run(BUTTONMENU, script.str(), {}, "--bus-khz 100");
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    const std::vector<nlohmann::json> frames = run.eventsOf("frame", {{"display", "keys"}});
    int drawn = 0;
    for (int press = 0; press < kPresses; ++press) {
        const std::string title = kTitles[pages[press % 3]];
        drawn += std::any_of(frames.begin(), frames.end(), [&](const nlohmann::json &frame) {
            const long t = frame.at("t");
            return t > pressedAt[press] && t <= pressedAt[press] + 500 && logBytes(frame.at("line0")).rfind(title, 0) == 0;
        });
    }
    EXPECT_GE(drawn, 19) << "pages drawn while their key was held, of " << kPresses;
    const std::regex clock(R"(\d\d:\d\d:\d\d        )");
    nlohmann::json shownAtDeadline;
    for (const nlohmann::json &frame : frames) {
        const long t = frame.at("t");
        if (t <= kNoiseEnd + 100) {
            shownAtDeadline = frame;
        }
        if (t >= kNoiseEnd) {
            EXPECT_FALSE(logBytes(frame.at("line0")) == std::string(16, ' ') && logBytes(frame.at("line1")) == std::string(16, ' '))
                << "blank frame after the noise: " << frame.dump();
            EXPECT_TRUE(frame.at("backlight") == true && frame.at("on") == true) << "dark frame: " << frame.dump();
        }
    }
    ASSERT_FALSE(shownAtDeadline.is_null());
    EXPECT_TRUE(logBytes(shownAtDeadline.at("line0")) == "#Default        " &&
                std::regex_match(logBytes(shownAtDeadline.at("line1")), clock))
        << "100 ms after the noise: " << shownAtDeadline.dump();
    const std::size_t failed = run.events({"\"noise\""}).size();
    EXPECT_EQ(failed, 1u);
    std::printf("noise: %d of %d pages drawn while held\n", drawn, kPresses);
}

// A silent power cycle of the plain display while the program writes every
// 10, 100 or 1000 ms: within 1.1 s the right text shows, lit and on, and
// stays so. Each rate is tried at three moments of the check's phase.
class HiddenPowerCycle : public Boardsim, public testing::WithParamInterface<long> {};

TEST_P(HiddenPowerCycle, PlainDisplayShowsItsTextWithin1100Ms) {
    const long period = GetParam();
    for (const long cycleAt : {2000L, 2337L, 2671L}) {
        SCOPED_TRACE("power cycle at " + std::to_string(cycleAt) + " ms");
        const long until = cycleAt + 1500;
        const Outcome run = this->run(SIM_CLIENT, std::to_string(cycleAt) + " powercycle plain\n" +
                                                      std::to_string(until + 1000) + " quit\n",
                                      {"write", std::to_string(until), std::to_string(period)}, "--bus-khz 100");
        // The program's own writes in the controller's 15 ms power-on time
        // are flagged (logged up to kNoticed later); nothing else may be.
        EXPECT_EQ(run.status, run.events({"\"violation\""}).empty() ? 0 : 86) << run.stdoutText;
        for (const std::string &violation : run.events({"\"violation\""})) {
            const long t = std::stol(Outcome::field(violation, "t"));
            EXPECT_TRUE(t >= cycleAt && t <= cycleAt + kNoticed) << violation;
        }
        EXPECT_NE(run.stdoutText.find(" failed 0\n"), std::string::npos) << run.stdoutText;
        const std::vector<std::string> frames = run.events({"\"frame\"", "\"display\":\"plain\""});
        ASSERT_FALSE(frames.empty());
        for (const std::string &frame : frames) {
            const long t = std::stol(Outcome::field(frame, "t"));
            if (t >= cycleAt + 1100) {
                const nlohmann::json shown = Outcome::parse(frame);
                EXPECT_EQ(logBytes(shown.at("line0")), "periodic        ") << frame;
                EXPECT_EQ(logBytes(shown.at("line1")).rfind("count ", 0), 0u) << frame;
                EXPECT_TRUE(shown.at("backlight") == true && shown.at("on") == true) << frame;
            }
        }
        EXPECT_LT(std::stol(Outcome::field(frames.back(), "t")), until + 1000) << "frames until the end";
    }
}

INSTANTIATE_TEST_SUITE_P(WritesEvery, HiddenPowerCycle, testing::Values(10L, 100L, 1000L),
                         [](const testing::TestParamInfo<long> &info) { return std::to_string(info.param) + "ms"; });

// What no read can see, made as noise would make it: a second program (i2cset)
// clocks one stray instruction into the plain display's controller while
// buttonmenu's stand-in rewrites the same text every 100 ms, so the library
// sends nothing and no check notices. The scrub puts the glass right within
// its round (2 s, and two calls), and every call succeeds.
TEST_F(Boardsim, AStrayInstructionIsMendedByTheScrub) {
    struct Case {
        const char *what;
        const char *bytes; // port values: the two nibbles, each with E high then low, backlight on
    };
    const Case cases[] = {
        {"shift display (0x18)", "0x1C 0x18 0x8C 0x88"},
        {"function set, 1 line (0x20)", "0x2C 0x28 0x0C 0x08"},
        {"display off (0x08)", "0x0C 0x08 0x8C 0x88"},
        {"entry mode, decrement (0x04)", "0x0C 0x08 0x4C 0x48"},
    };
    constexpr long kStrayAt = 2500, kBound = 2000 + 2 * 100 + 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string steps = std::string(SIM_CLIENT) + " write 6500 100 & client=$!; sleep 2.5; " +
                                  "i2cset -y 3 0x27 " + c.bytes + " i; wait $client";
        const Outcome run = this->run("/bin/sh", "8000 quit\n", {"-c", "'" + steps + "'"}, "--bus-khz 100");
        EXPECT_NE(run.stdoutText.find(" failed 0\n"), std::string::npos) << run.stdoutText;
        const std::vector<nlohmann::json> frames = run.eventsOf("frame", {{"display", "plain"}});
        bool wrong = false, mended = false;
        for (const nlohmann::json &frame : frames) {
            const long t = frame.at("t");
            const bool right = logBytes(frame.at("line0")) == "periodic        " &&
                               logBytes(frame.at("line1")).rfind("count ", 0) == 0 && frame.at("on") == true;
            wrong = wrong || (t >= kStrayAt && !right);
            if (t >= kStrayAt + kBound) {
                EXPECT_TRUE(right) << "at " << t << " ms: " << frame.dump();
                mended = mended || right;
            }
        }
        EXPECT_TRUE(wrong) << "the stray instruction never showed: the test proves nothing";
        EXPECT_TRUE(mended) << "no frame after the bound";
    }
}

// One transfer in seven to the display with keys fails for 10 s while a
// program polls its keys and writes twice a second: the backlight never goes
// dark, and at most 1 % of the key reads fail.
TEST_F(Boardsim, NoisyBusFailsFewKeyReadsAndNeverDarkensTheBacklight) {
    const Outcome run = this->run(SIM_CLIENT, "200 noise keys 7 10000\n11500 quit\n", {"poll", "10500"},
                                  "--bus-khz 100");
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    int reads = 0, failed = 0;
    ASSERT_EQ(std::sscanf(run.stdoutText.substr(run.stdoutText.find("key reads")).c_str(), "key reads %d failed %d",
                          &reads, &failed),
              2)
        << run.stdoutText;
    EXPECT_GT(reads, 400) << "a sample every 15 ms at most, over 10.5 s";
    EXPECT_LE(failed * 100, reads) << failed << " of " << reads << " key reads failed";
    const std::vector<std::string> frames = run.events({"\"frame\"", "\"display\":\"keys\""});
    ASSERT_FALSE(frames.empty());
    for (const std::string &frame : frames) {
        if (std::stol(Outcome::field(frame, "t")) > 300) {
            const nlohmann::json shown = Outcome::parse(frame);
            EXPECT_TRUE(shown.at("backlight") == true && shown.at("on") == true) << "dark frame: " << frame;
        }
    }
    std::printf("noise: %d of %d key reads failed\n", failed, reads);
}

// Entries in `dir` (the runs' private TMPDIR, where umockdev makes its test beds).
int entries(const std::string &dir) {
    int count = 0;
    DIR *handle = ::opendir(dir.c_str());
    while (const dirent *entry = ::readdir(handle)) {
        count += entry->d_name[0] != '.';
    }
    ::closedir(handle);
    return count;
}

// Processes still running with `marker` in their environment.
int processesMarked(const std::string &marker) {
    int count = 0;
    DIR *proc = ::opendir("/proc");
    while (const dirent *entry = ::readdir(proc)) {
        std::ifstream environ(std::string("/proc/") + entry->d_name + "/environ", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        count += text.find(marker) != std::string::npos;
    }
    ::closedir(proc);
    return count;
}

TEST(FaultRuns, BannerdemoThousandTimesLeavesNothingBehind) {
    const int runs = std::getenv("PERIPH_BANNER_RUNS") ? std::atoi(std::getenv("PERIPH_BANNER_RUNS")) : 1000;
    constexpr int kAtOnce = 25; // bannerdemo sleeps a second; run many side by side
    // The runs' own TMPDIR and a marker in their environment, so that other
    // tests running meanwhile do not count.
    char pattern[] = "/tmp/periph-banner-runs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string tmpdir = pattern;
    const std::string marker = "PERIPH_BANNER_RUN=" + std::to_string(::getpid());
    int failures = 0;
    std::vector<pid_t> running;
    auto reap = [&](pid_t pid) {
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        failures += !(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    };
    for (int started = 0; started < runs; ++started) {
        if (running.size() == kAtOnce) {
            reap(running.front());
            running.erase(running.begin());
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::setenv("TMPDIR", tmpdir.c_str(), 1);
            ::putenv(const_cast<char *>(marker.c_str()));
            ::execl(BOARDSIM, BOARDSIM, "--bus-khz", "0", "--headless", "--", BANNERDEMO, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        running.push_back(pid);
    }
    for (pid_t pid : running) {
        reap(pid);
    }
    EXPECT_EQ(failures, 0) << "runs that did not exit 0";
    EXPECT_EQ(entries(tmpdir), 0) << "test beds left in " << tmpdir;
    EXPECT_EQ(processesMarked(marker), 0) << "programs left running";
    std::printf("%d runs: %d test beds and %d processes left\n", runs, entries(tmpdir), processesMarked(marker));
    std::filesystem::remove_all(tmpdir);
}

TEST_F(Boardsim, SensorDriverFailingRequestsIsSurvived) {
    const Outcome readFails = this->run(SENSOR_WATCH, "500 sensorfail read on\n5000 quit\n", {"2"});
    EXPECT_EQ(readFails.status, 0) << readFails.stdoutText;
    EXPECT_NE(readFails.stdoutText.find("sensor_watch: Fail to read sensor"), std::string::npos);
    EXPECT_FALSE(readFails.events({"\"sensor_request\"", "delete 1"}).empty()) << "it still took its sensors down";

    const Outcome addFails = this->run(SENSOR_WATCH, "0 sensorfail add on\n5000 quit\n", {"2"});
    EXPECT_EQ(addFails.status, 1);
    EXPECT_NE(addFails.stdoutText.find("sensor_watch: Fail to add sensor"), std::string::npos);
    EXPECT_TRUE(addFails.events({"\"sensor_request\"", "\"start"}).empty());
    EXPECT_FALSE(addFails.events({"\"exit\"", "\"violations\":0"}).empty());
}

} // namespace
