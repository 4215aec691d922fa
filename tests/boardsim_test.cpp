// SPDX-License-Identifier: MIT
// boardsim run headless on the tests' own client program: frames and keys as
// scripted, faults, exit statuses, and nothing left behind.
#include <gtest/gtest.h>

#include "boardsim_run.h"
#include "descriptions.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// The script's times are milliseconds from the start. The client ends by itself with status 7
// after F5, so the quit at 5000 is only a limit: the exit event must say that boardsim did not end
// it.
TEST_F(Boardsim, FramesAndKeysAsScriptedAndTheProgramsStatus) {
    const Outcome run = this->run(SIM_CLIENT, "300 press F2\n400 release F2\n600 press F5\n5000 quit\n");
    EXPECT_EQ(run.status, 7) << run.stdoutText;
    EXPECT_FALSE(run.events({"\"frame\"", "\"display\":\"keys\"", "hello", "world", "\"backlight\":true"}).empty());
    EXPECT_FALSE(run.events({"\"frame\"", "\"display\":\"plain\"", "plain line 0", "plain line 1"}).empty());
    // An index at or past log.size() means no line matched, so a less-than check asks whether the
    // line was found. This one is an ASSERT because the searches below start from press.
    const std::size_t press = run.indexOf("\"key\":\"F2\",\"pressed\":true");
    ASSERT_LT(press, run.log.size());
    // Searching from press rather than from the top makes the order part of the check: a matching
    // line logged before the key went down does not count.
    EXPECT_LT(run.indexOf("key 29", press), run.log.size()) << "the key change reached the display";
    EXPECT_LT(run.indexOf("\"key\":\"F2\",\"pressed\":false", press), run.log.size());
    EXPECT_NE(run.stdoutText.find("pin 11 is GPIO 17\n"), std::string::npos) << "the virtual board's header";
    // The key values are 31 with one bit cleared for the key that is down: F1 clears bit 0 and
    // gives 30, F2 clears bit 1 and gives 29, F5 clears bit 4 and gives 15. 31 means that no key
    // is down. The three lines must follow each other directly, so an extra or repeated reading
    // between them fails the test.
    EXPECT_NE(run.stdoutText.find("key 29\nkey 31\nkey 15\n"), std::string::npos) << run.stdoutText;
    EXPECT_FALSE(run.events({"\"exit\"", "\"status\":7", "\"ended_by_boardsim\":false", "\"violations\":0"}).empty());
    EXPECT_FALSE(run.events({"\"bytes\"", "\"display\":\"keys\""}).empty());
    EXPECT_TRUE(run.events({"\"violation\""}).empty());
}

// With a hold of 0 the press and the release are due at the same moment, the case where the
// release could be lost or logged first. The later F5 must still end the client with status 7.
TEST_F(Boardsim, HoldForNoTimeStillReleasesTheKey) {
    const Outcome run = this->run(SIM_CLIENT, "300 hold F2 0\n600 press F5\n5000 quit\n");
    EXPECT_EQ(run.status, 7) << run.stdoutText;
    const std::size_t press = run.indexOf("\"key\":\"F2\",\"pressed\":true");
    ASSERT_LT(press, run.log.size());
    EXPECT_LT(run.indexOf("\"key\":\"F2\",\"pressed\":false", press), run.log.size()) << "released after it";
}

TEST_F(Boardsim, UnpluggedDisplayComesBackWithItsText) {
    // The display is gone from 300 to 700. The F1 press at 900 then shows that its keys work
    // again, and F5 ends the client with 7, so it has to live through the gap without giving up.
    const Outcome run = this->run(SIM_CLIENT, "300 unplug keys\n700 replug keys\n900 press F1\n1000 release F1\n"
                                              "1200 press F5\n5000 quit\n");
    EXPECT_EQ(run.status, 7) << run.stdoutText;
    const std::size_t replug = run.indexOf("\"replug\"");
    ASSERT_LT(replug, run.log.size());
    // Replugging powers the display up blank; the program's next call restores it.
    const std::size_t restored = run.indexOf("\"line0\":\"hello", replug);
    EXPECT_LT(restored, run.log.size());
    // The F1 reading is 30 and must come after the text is back, so the display is shown to work
    // in both directions after the replug.
    EXPECT_LT(run.indexOf("key 30", restored), run.log.size());
    EXPECT_TRUE(run.events({"\"violation\""}).empty());
}

TEST_F(Boardsim, ProtocolViolationGivesItsOwnStatus) {
    const Outcome run = this->run(SIM_CLIENT, "5000 quit\n", {"--violate"});
    // boardsim's own status takes the place of the program's here: the run gives 86 although the
    // exit event below records 0 for the program.
    EXPECT_EQ(run.status, 86) << run.stdoutText;
    EXPECT_FALSE(run.events({"\"violation\"", "\"display\":\"plain\"", "E falling"}).empty());
    EXPECT_FALSE(run.events({"\"exit\"", "\"status\":0"}).empty()) << "the program itself succeeded";
}

TEST_F(Boardsim, QuitEndsTheProgramAndLeavesNothingBehind) {
    // Two ways to get a snapshot are covered in one run: the script's command at 800, while the
    // program still runs, and the command-line option.
    const Outcome run = this->run(SIM_CLIENT, "800 snapshot " + dir_ + "/mid.svg\n1000 quit\n", {},
                                  "--snapshot " + dir_ + "/end.svg");
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    const std::vector<std::string> start = run.events({"\"start\""});
    // The count must be checked before start[0] is read, since indexing an empty vector is
    // undefined.
    ASSERT_EQ(start.size(), 1u);
    const pid_t pid = std::stoi(Outcome::field(start[0], "pid"));
    // Signal 0 sends nothing and only asks whether the process exists. ESRCH also rules out a
    // zombie, which still has its pid, so the program must have been reaped and not merely ended.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the program is not left running";
    struct stat info {};
    EXPECT_EQ(::stat(Outcome::field(start[0], "testbed").c_str(), &info), -1) << "the test bed is removed";
    // The client prints the mode of its test bed: 700 lets only the owner list, enter or change
    // the directory.
    EXPECT_NE(run.stdoutText.find("testbed mode 700\n"), std::string::npos) << run.stdoutText;
    EXPECT_FALSE(run.events({"\"exit\"", "\"ended_by_boardsim\":true"}).empty());
    for (const char *name : {"/mid.svg", "/end.svg"}) {
        std::ifstream svg(dir_ + name);
        std::stringstream text;
        text << svg.rdbuf();
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with". The same idiom is used for prefixes throughout these tests.
        EXPECT_EQ(text.str().rfind("<svg", 0), 0u) << name;
        EXPECT_NE(text.str().find("keys: display with five keys (MCP23017), 16x2 at 0x20"), std::string::npos) << name;
    }
}

// As a shell reports them: 127 for no such program, 126 for one that is no
// executable.
TEST_F(Boardsim, ProgramThatCannotStartIsReported) {
    // A file made by ofstream has no execute permission, so it exists but cannot be executed. That
    // separates the 126 case from the path that does not exist, 127.
    std::ofstream(dir_ + "/not-a-program") << "text\n";
    const std::pair<std::string, int> cases[] = {{"/nonexistent/program", 127}, {dir_ + "/not-a-program", 126}};
    for (const auto &[program, status] : cases) {
        SCOPED_TRACE(program);
        // c_str() stays valid for the call because program refers to an element of cases, which
        // outlives the loop.
        const Outcome run = this->run(program.c_str(), "");
        EXPECT_EQ(run.status, status);
        EXPECT_NE(run.stdoutText.find("boardsim: cannot start " + program + ": "), std::string::npos)
            << run.stdoutText;
    }
}

TEST_F(Boardsim, HelpIsOnStandardOutputAndAnUnknownOptionOnStandardError) {
    // Each case names the file that must hold the message. As the two streams go to separate
    // files, a message on the wrong stream leaves the expected file without its first line and
    // fails the check.
    for (const auto &[option, status, out] : {std::tuple{"--help", 0, "/out"}, std::tuple{"--colour", 2, "/err"}}) {
        SCOPED_TRACE(option);
        const std::string command = std::string(BOARDSIM) + " " + option + " >" + dir_ + "/out 2>" + dir_ + "/err";
        // std::system returns a wait status, not the exit status, so the latter has to be taken
        // out with WEXITSTATUS before it is compared.
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), status);
        std::ifstream text(dir_ + out);
        std::string first;
        std::getline(text, first);
        EXPECT_TRUE(first.rfind("usage: boardsim", 0) == 0 || first.rfind("boardsim: unknown option", 0) == 0)
            << first;
    }
}

// A mistake in a script is a usage error naming its line; comments are not.
TEST_F(Boardsim, BadScriptIsAUsageError) {
    // The mistakes are a key that does not exist, words left over after a complete command, a
    // count that is negative or missing, and an "after" where the command does not accept one.
    for (const char *line : {"100 press F9", "500 quit extra", "100 hold F1 200 300", "100 unplug keys now",
                             "100 unplug keys after -1", "100 powercycle keys after", "100 replug keys after 3",
                             "100 sensor 11 1 0", "100 snapshot a.svg b.svg"}) {
        SCOPED_TRACE(line);
        const Outcome run = this->run("/bin/true", "# a comment first\n" + std::string(line) + "\n");
        EXPECT_EQ(run.status, 2) << run.stdoutText;
        EXPECT_NE(run.stdoutText.find("script line 2: "), std::string::npos) << run.stdoutText;
    }
    // Comments are tried in three places: at the start of a line, after leading spaces, and behind
    // a command. The status 0 is that of /bin/true, so the script was accepted.
    const Outcome commented = this->run("/bin/true", "# the end\n  # indented\n500 quit # no hurry\n");
    EXPECT_EQ(commented.status, 0) << commented.stdoutText;
}

// Reads and writes that the kernel refuses before a driver sees them get
// its answer, and those of no bytes are what they are on the board; none
// of them reaches boardsim's server in a form it cannot take.
// Memory a call cannot read or write gets EFAULT, as from the kernel's
// copy, and the program goes on: a bad buffer, message array or argument,
// and read-only memory to read into.
TEST_F(Boardsim, MemoryACallCannotReachIsEfault) {
    // The client prints one line per case, as "name: result errno", among some general lines that
    // the loop below leaves out.
    const Outcome run = this->run(SIM_CLIENT, "5000 quit\n", {"badmemory"});
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    int cases = 0;
    std::istringstream lines(run.stdoutText);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": ");
        // Lines without a colon and a space, and those with the pid, the test bed and pin 11, are
        // no cases. They must be skipped or they would be compared with a result and counted.
        if (colon == std::string::npos || line.rfind("pid", 0) == 0 || line.rfind("testbed", 0) == 0 ||
            line.rfind("pin 11", 0) == 0) {
            continue;
        }
        ++cases;
        // 14 is EFAULT on Linux, so a refused call must give "-1 14". The "still answers" lines
        // are the opposite check: an ordinary call afterwards gives "0 0", which shows that the
        // refusal did not break the connection.
        EXPECT_EQ(line.substr(colon + 2), line.rfind("still answers", 0) == 0 ? "0 0" : "-1 14") << line;
    }
    // The count makes sure that the loop had something to check. A client that stopped early, or
    // printed nothing, would otherwise pass with few or no comparisons.
    EXPECT_EQ(cases, 16) << run.stdoutText;
}

TEST_F(Boardsim, RefusedAndEmptyTransfersGetTheKernelsAnswers) {
    const Outcome run = this->run(SIM_CLIENT, "5000 quit\n", {"edges"});
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    // The same answers are asked of an I2C bus and of the sensor device, since both must treat a
    // refused or empty transfer alike.
    for (const char *device : {"/dev/i2c-3", "/dev/sensor"}) {
        for (const char *call : {"read -1", "write -1"}) {
            // For the first device and call this builds "/dev/i2c-3 read -1: -1 Read file error:
            // Bad address(14)". The first letter of call chooses between "Read" and "Write".
            const std::string line = std::string(device) + " " + call + ": -1 " +
                                     (call[0] == 'r' ? "Read" : "Write") + " file error: Bad address(14)\n";
            EXPECT_NE(run.stdoutText.find(line), std::string::npos) << line << run.stdoutText;
        }
        // Empty transfers differ by direction: a read of 0 bytes succeeds with 0, while the write
        // of no data is refused with the same error as the calls above.
        EXPECT_NE(run.stdoutText.find(std::string(device) + " read 0: 0\n"), std::string::npos) << run.stdoutText;
        EXPECT_NE(run.stdoutText.find(std::string(device) + " write of no data: -1 Write file error: Bad address(14)\n"),
                  std::string::npos)
            << run.stdoutText;
    }
    // The refusals must reach the program as results only. Neither word may appear anywhere in the
    // output.
    EXPECT_EQ(run.stdoutText.find("CRITICAL"), std::string::npos) << run.stdoutText;
    EXPECT_EQ(run.stdoutText.find("ERROR"), std::string::npos) << run.stdoutText;
}

// Times and counts past what any run needs are refused, not overflowed.
TEST_F(Boardsim, ScriptNumbersOutOfRangeAreAUsageError) {
    for (const char *line : {"100 noise keys 7 9223372036854775807", "100 hold F1 9223372036854775807",
                             "9223372036854775807 quit", "100 nack keys 2147483647", "604800001 quit",
                             "100 corrupt keys flip 2 0x100", "100 corrupt keys cut 9000", "100 corrupt keys bend 2",
                             "100 noise keys 7 100 bend", "100 corrupt keys drop 2 after 1000000"}) {
        SCOPED_TRACE(line);
        const Outcome run = this->run("/bin/true", std::string(line) + "\n");
        EXPECT_EQ(run.status, 2) << run.stdoutText;
        EXPECT_NE(run.stdoutText.find("script line 1"), std::string::npos) << run.stdoutText;
    }
}

// A log or a snapshot that cannot be written is an error of the run.
TEST_F(Boardsim, UnwritableLogOrSnapshotFailsTheRun) {
    struct Case {
        const char *what;
        std::string options;
    };
    // /dev/full can be opened, but writing to it fails for lack of space, so this error appears
    // only when the log is written out. The snapshot case fails earlier, as a file cannot be
    // created in a folder that does not exist.
    const Case cases[] = {{"log on a full disk", "--log /dev/full"},
                          {"snapshot into a missing folder", "--snapshot " + dir_ + "/missing/end.svg"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir_ + "/script") << "200 quit\n";
        const std::string command = std::string(BOARDSIM) + " --bus-khz 0 --script " + dir_ + "/script " +
                                    c.options + " -- /bin/true >" + dir_ + "/out 2>&1 </dev/null";
        const int raw = std::system(command.c_str());
        // /bin/true itself succeeds, so 74 is boardsim's own status. It is the number that
        // sysexits.h gives to an input or output error.
        EXPECT_EQ(WEXITSTATUS(raw), 74);
    }
}

// What the program started in the background ends with it.
TEST_F(Boardsim, ProgramsOwnChildrenEndWithIt) {
    // The test's pid makes the sleep time unique: pid 4321 gives "77.04321", still a valid number
    // of seconds. The search below then cannot mistake another test process's sleep for this one.
    const std::string marker = "77.0" + std::to_string(::getpid());
    // The shell ends right after the echo while its sleep would go on for 77 seconds, so the run
    // is over long before the sleep could end by itself. The inner single quotes keep the whole
    // command one argument to -c.
    const Outcome run = this->run("/bin/sh", "5000 quit\n", {"-c", "'sleep " + marker + " & echo started'"});
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    EXPECT_EQ(run.stdoutText, "started\n");
    int left = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        // A process may vanish between the listing and the open, and many entries of /proc are no
        // processes. In both cases the file does not open, the text stays empty and nothing is
        // counted.
        std::ifstream cmdline(entry.path() / "cmdline");
        // The arguments in cmdline are separated by zero bytes. Reading by iterator takes them all
        // into the string, while the marker, being within one argument, stays in one piece.
        std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        left += text.find(marker) != std::string::npos;
    }
    EXPECT_EQ(left, 0) << "sleep " << marker << " still running";
}

// A signal that would end boardsim ends the run: the program is ended and
// the test bed removed.
TEST_F(Boardsim, CatchableSignalsRemoveTheTestBed) {
    for (const int signal : {SIGUSR1, SIGALRM, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        // The script lasts 60 seconds, as does the sleep that the program runs, far beyond the
        // wait below. If the run ends soon after the signal, the signal is the reason.
        const std::string script = dir_ + "/long", log = dir_ + "/log";
        std::ofstream(script) << "60000 quit\n";
        ::unlink(log.c_str()); // the last round's start is not this one's
        // boardsim is started by fork and exec rather than through std::system so that the pid is
        // its own; with a shell between them the signal could go to the shell instead.
        const pid_t boardsim = ::fork();
        if (boardsim == 0) {
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::execl(BOARDSIM, BOARDSIM, "--script", script.c_str(), "--log", log.c_str(), "--", "sleep", "60",
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        std::string testbed;
        // The wait is at most 500 x 10 ms, 5 s of sleeping. The log is opened anew each time and
        // read from the top, so it does not matter that it may not exist yet or is still growing.
        for (int wait = 0; wait < 500 && testbed.empty(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream events(log);
            for (std::string line; std::getline(events, line);) {
                if (Outcome::field(line, "event") == "start") {
                    testbed = Outcome::field(line, "testbed");
                }
            }
        }
        // Signalling before the start event would test nothing, as there might be no program and
        // no test bed yet. An empty path would also make the stat below fail and so look like a
        // successful removal.
        ASSERT_FALSE(testbed.empty()) << "boardsim did not start the program";
        ::kill(boardsim, signal);
        int raw = 0;
        // waitpid blocks until boardsim has ended, so the test bed is looked for only after any
        // cleaning up is done.
        ASSERT_EQ(::waitpid(boardsim, &raw, 0), boardsim);
        // A process that a signal kills does not count as exited. This therefore shows that
        // boardsim caught the signal and left by its own exit.
        EXPECT_TRUE(WIFEXITED(raw)) << "ended by the signal itself";
        struct stat info {};
        EXPECT_EQ(::stat(testbed.c_str(), &info), -1) << testbed << " is left behind";
    }
}

// SIGKILL cannot be caught, so boardsim gets no chance to clean up. The test follows both
// leftovers: the program, which must end by itself, and the test bed, which a later run has to
// remove.
TEST_F(Boardsim, ProgramEndsWhenBoardsimIsKilled) {
    // Orphans come to this process, so it can see how the program ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string script = dir_ + "/long", log = dir_ + "/log";
    std::ofstream(script) << "60000 quit\n";
    const pid_t boardsim = ::fork();
    if (boardsim == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        // A killed boardsim cannot remove its test bed: let it make it in
        // the test's own directory, which the test removes.
        ::setenv("TMPDIR", dir_.c_str(), 1);
        // A program that never touches a device: only the parent-death
        // signal can end it.
        ::execl(BOARDSIM, BOARDSIM, "--script", script.c_str(), "--log", log.c_str(), "--", "sleep", "60",
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    pid_t program = -1;
    std::string testbed;
    // The same wait as in the test before, at most 500 x 10 ms, but it takes the program's pid as
    // well: boardsim is gone before the program's end can be observed.
    for (int wait = 0; wait < 500 && program < 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream events(log);
        for (std::string line; std::getline(events, line);) {
            if (Outcome::field(line, "event") == "start") {
                program = std::stoi(Outcome::field(line, "pid"));
                testbed = Outcome::field(line, "testbed");
            }
        }
    }
    // The pid must be known before it is used below: for kill and waitpid, -1 does not name one
    // process but means all that may be signalled, or any child.
    ASSERT_GT(program, 0) << "boardsim did not start the program";
    EXPECT_EQ(testbed.rfind(dir_ + "/", 0), 0u) << testbed << " is outside the test's directory and stays behind";
    ::kill(boardsim, SIGKILL);
    int raw = 0;
    // Reaping boardsim first proves that it is dead. Only then does the program become a child of
    // this process, which the waitpid in the loop needs.
    ASSERT_EQ(::waitpid(boardsim, &raw, 0), boardsim);
    pid_t reaped = 0;
    for (int wait = 0; wait < 200 && reaped == 0; ++wait) {
        // WNOHANG gives 0 while the program still runs, its pid once it has ended and -1 on an
        // error. The loop ends on either of the last two, or after about 2 s, and the check after
        // it tells them apart.
        reaped = ::waitpid(program, &raw, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The program is ended and reaped by hand before the failure is reported, as FAIL returns at
    // once and the sleep would otherwise live on after the test.
    if (reaped != program) {
        ::kill(program, SIGKILL);
        ::waitpid(program, &raw, 0);
        FAIL() << "the program was still running 2 s after boardsim was killed";
    }
    // SIGTERM tells the parent-death signal from other ends: a sleep that ran its time would have
    // exited, and the SIGKILL went to boardsim alone.
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << "the program was ended by its parent's death";
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    // The killed boardsim's test bed is left; the next start removes it.
    struct stat info {};
    // The directory must still exist here, or the last check would pass without the next start
    // having removed anything.
    ASSERT_EQ(::stat(testbed.c_str(), &info), 0);
    // TMPDIR is the same as for the killed run, so this boardsim looks where the stale test bed
    // lies. The script is empty and the program ends at once.
    const std::string command = "TMPDIR=" + dir_ + " " + BOARDSIM + " --script /dev/null -- /bin/true >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(::stat(testbed.c_str(), &info), -1) << "the stale test bed is still there";
}

// The real programs on the real library.

TEST_F(Boardsim, BannerdemoLeavesTheBannerAndExits) {
    const Outcome run = this->run(BANNERDEMO, "10000 quit\n");
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    EXPECT_EQ(run.stdoutText, "clearing LCD1602\ndisplaying LCD1602\n");
    const std::vector<std::string> frames = run.events({"\"frame\"", "\"display\":\"plain\""});
    // frames.back() is undefined on an empty vector, so this stops the test first.
    ASSERT_FALSE(frames.empty());
    const nlohmann::json last = Outcome::parse(frames.back());
    // Both lines are compared over the full 16 columns, spaces included, so text left over from an
    // earlier frame or shifted by a column would show.
    EXPECT_EQ(logBytes(last.at("line0")), "  Z&O Char LCD  ") << frames.back();
    EXPECT_EQ(logBytes(last.at("line1")), "--by Kestrelwick") << frames.back();
    EXPECT_EQ(last.at("backlight"), true) << frames.back();
    EXPECT_FALSE(run.events({"\"exit\"", "\"status\":0", "\"ended_by_boardsim\":false", "\"violations\":0"}).empty());
}

// The display unplugged just after LCD1602Init: clearing and writing both
// fail, through the real library. The unplug is swept over the transfers
// from the first on, until the Init is the first that succeeds.
TEST_F(Boardsim, BannerdemoWithItsDisplayUnpluggedAfterInitFailsToClearAndToWrite) {
    for (int after = 0; after < 200; ++after) {
        // Each round moves the unplugging one transfer later. A failed Init means that it still
        // came too early; the first round with any other output is the one examined, and the test
        // ends there.
        const Outcome run = this->run(BANNERDEMO, "0 unplug plain after " + std::to_string(after) + "\n10000 quit\n");
        if (run.stdoutText == "Fail to init LCD1602\n") {
            // 255 is how an exit status of -1 appears, since only its low eight bits are passed
            // on.
            EXPECT_EQ(run.status, 255);
            continue;
        }
        // The program prints its progress lines even when the calls fail, and it still exits with
        // 0. So the failures can be seen only in the two "Fail to" lines, each of which must come
        // before its progress line.
        EXPECT_EQ(run.stdoutText, "Fail to Clear\nclearing LCD1602\nFail to Display String\ndisplaying LCD1602\n")
            << "unplugged after transfer " << after;
        EXPECT_EQ(run.status, 0);
        return;
    }
    FAIL() << "the Init never succeeded";
}

// One process drives a display at a time: an open in another process fails
// naming the holder, and succeeds once the holder has ended, normally or
// killed. (Within one process, a second open is another handle on it.)
TEST_F(Boardsim, ADisplayHasOneOwnerAcrossProcesses) {
    const std::string client = SIM_CLIENT;
    // The first holder keeps the display well past the half-second sleep, so the open after it is
    // refused. After wait, the next open succeeds. The second holder would stay far longer but is
    // killed, and the last open shows that a kill frees the display too.
    const std::string steps = client + " hold plain 3 1500 & holder=$!; sleep 0.5; " + client + " open plain 3; " +
                              "wait $holder; " + client + " open plain 3; " + client + " hold plain 3 60000 & holder=$!; " +
                              "sleep 0.5; kill -9 $holder; wait $holder; echo killed; " + client + " open plain 3";
    const Outcome run = this->run("/bin/sh", "30000 quit\n", {"-c", "'" + steps + "'"});
    std::vector<std::string> pids, opens;
    std::istringstream lines(run.stdoutText);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("pid ", 0) == 0) {
            // Five client runs give five pid lines. pids[0] belongs to the first holder, which
            // starts half a second before the next client, and the refusal below must name it.
            pids.push_back(line.substr(4));
        } else if (line.rfind("open ", 0) == 0 || line.rfind("hold ", 0) == 0 || line == "killed") {
            opens.push_back(line);
        }
    }
    ASSERT_EQ(pids.size(), 5u) << run.stdoutText;
    const std::vector<std::string> expected = {
        "hold plain 3: opened",
        "open plain 3: LCD1602 on /dev/i2c-3: the display at 0x27 is in use by process " + pids[0] +
            " (one process at a time drives a display)",
        "open plain 3: opened",
        "hold plain 3: opened",
        "killed",
        "open plain 3: opened",
    };
    EXPECT_EQ(opens, expected) << run.stdoutText;
}

TEST_F(Boardsim, ButtonmenuShowsTheClockAndEveryPage) {
    // Each key is held for 250 and the next press comes 500 after the last, so two keys are never
    // down together: F1 is up at 1450 and F2 goes down at 1700. F5 at 3200 leaves 1.5 s of the
    // default page before the quit.
    const Outcome run = this->run(BUTTONMENU, "1200 hold F1 250\n1700 hold F2 250\n2200 hold F3 250\n"
                                              "2700 hold F4 250\n3200 hold F5 250\n4700 quit\n");
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    EXPECT_EQ(run.stdoutText.rfind("waiting key press...\ntime:", 0), 0u) << run.stdoutText;
    // One "time:hh:mm:ss" line each second the default page showed, each new.
    std::vector<std::string> times;
    std::istringstream lines(run.stdoutText);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("time:", 0) == 0) {
            // "time:" has 5 characters and hh:mm:ss has 8, together 13.
            EXPECT_EQ(line.size(), 13u) << line;
            EXPECT_TRUE(times.empty() || times.back() != line) << line;
            times.push_back(line);
        }
    }
    // The default page shows for about 1.2 s before F1 and 1.5 s after F5, 2.7 s in all. The range
    // from 3 to 6 allows for where the second changes fall and for a slow machine.
    EXPECT_GE(times.size(), 3u);
    EXPECT_LE(times.size(), 6u);
    struct Page {
        const char *key, *line0, *line1;
    };
    // A null line1 stands for a second line that cannot be known beforehand, the address on F1's
    // page and the time on F5's. It becomes an empty prefix below, which matches any text.
    const Page pages[] = {{"F1", "#F1-IP address  ", nullptr},
                          {"F2", "#F2-Your favor  ", "Come add it     "},
                          {"F3", "#F3-Your idea   ", "Come show it    "},
                          {"F4", "#F4-About       ", "by Kestrelwick  "},
                          {"F5", "#Default        ", nullptr}};
    for (const Page &page : pages) {
        SCOPED_TRACE(page.key);
        const std::size_t press = run.indexOf("\"key\":\"" + std::string(page.key) + "\",\"pressed\":true");
        ASSERT_LT(press, run.log.size());
        // A frame after the press shows the page: line 0 whole, line 1 from its start.
        bool shown = false;
        // The index found in log is used for parsed, so the two must hold the same lines in the
        // same order.
        for (std::size_t i = press; i < run.parsed.size() && !shown; ++i) {
            const nlohmann::json &line = run.parsed[i];
            // The event is tested first for a reason: other events need not have line0, and
            // reading a missing key from a const json object is undefined. value() gives an empty
            // string where there is no event.
            shown = line.value("event", "") == "frame" && logBytes(line["line0"]) == page.line0 &&
                    logBytes(line["line1"]).rfind(page.line1 != nullptr ? page.line1 : "", 0) == 0;
        }
        EXPECT_TRUE(shown) << page.line0;
    }
    // Back on the default page, the clock runs again: hh:mm:ss on line 1.
    const std::size_t back = run.indexOf("\"key\":\"F5\",\"pressed\":true");
    // Eight characters of time and eight spaces fill the 16 columns. regex_match needs the whole
    // line to fit, so remains of another page after the time would fail.
    const std::regex clock(R"(\d\d:\d\d:\d\d        )");
    bool clockRuns = false;
    // Only frames from the F5 press on count; the clock shown before F1 would otherwise satisfy
    // the check.
    for (std::size_t i = back; i < run.parsed.size(); ++i) {
        const nlohmann::json &line = run.parsed[i];
        clockRuns = clockRuns || (line.value("event", "") == "frame" && logBytes(line["line0"]) == "#Default        " &&
                                  std::regex_match(logBytes(line["line1"]), clock));
    }
    EXPECT_TRUE(clockRuns) << "no frame with the time after F5";
    EXPECT_TRUE(run.events({"\"violation\""}).empty());
}

// Both displays on the header's bus (/dev/i2c-1), as on a Pi: the programs'
// default numbers (0 and 3) have no bus of their own and find them there.
TEST_F(Boardsim, ProgramsWithoutArgumentsFindTheirDisplaysOnTheHeadersBus) {
    const std::string onHeader = "--keys-bus 1 --plain-bus 1";
    const Outcome banner = this->run(BANNERDEMO, "10000 quit\n", {}, onHeader);
    EXPECT_EQ(banner.status, 0) << banner.stdoutText;
    EXPECT_EQ(banner.stdoutText, "clearing LCD1602\ndisplaying LCD1602\n");
    EXPECT_FALSE(banner.events({"\"frame\"", "\"display\":\"plain\"", "--by Kestrelwick"}).empty());
    const Outcome menu = this->run(BUTTONMENU, "1500 quit\n", {}, onHeader);
    EXPECT_EQ(menu.status, 0) << menu.stdoutText;
    EXPECT_EQ(menu.stdoutText.rfind("waiting key press...\ntime:", 0), 0u) << menu.stdoutText;
    EXPECT_FALSE(menu.events({"\"frame\"", "\"display\":\"keys\"", "#Default"}).empty());
    for (const Outcome *run : {&banner, &menu}) {
        EXPECT_TRUE(run->events({"\"violation\""}).empty());
    }
}

TEST_F(Boardsim, PeriphProbeFindsBothDisplays) {
    const Outcome run = this->run(PERIPH_PROBE, "10000 quit\n");
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    using periphtables::ExpanderChip;
    for (const std::string &line : {
             std::string("Board: periph virtual board\n  device tree: periph,virtual-board\n"),
             std::string("Header GPIO chip: periph-virtual-gpio (gpiochip0, base 0, found by its compatible "
                         "periph,virtual-gpio)\n"),
             // Each backpack of the table on the chip that answers.
             "  /dev/i2c-0  periph virtual I2C adapter 0\n    0x20  MCP23017: " +
                 periphtables::openCallsFor(ExpanderChip::Mcp23017, 0, 0x20) +
                 "\n  /dev/i2c-3  periph virtual I2C adapter 3\n"
                 "    0x27  PCF8574 (or an MCP holding its register pointer): " +
                 periphtables::openCallsFor(ExpanderChip::Pcf8574, 3, 0x27) +
                 " (or, if it is an MCP that a program set up, its backpack)\n",
             std::string("  The geometry cannot be read from the bus"),
             std::string("  /dev/i2c-1, the header's bus, is missing"),
             std::string("  0 (buttonmenu's default) -> /dev/i2c-0\n  3 (bannerdemo's default) -> /dev/i2c-3\n"),
             std::string("Displays answering: 2\n"),
             std::string("Sensors: /dev/sensor opens: the sensor driver is loaded\n"),
         }) {
        EXPECT_NE(run.stdoutText.find(line), std::string::npos) << line << "\n---\n" << run.stdoutText;
    }
    EXPECT_FALSE(run.events({"\"exit\"", "\"status\":0", "\"violations\":0"}).empty());
}

// periph-lcd run again and again in one shell script, as a boot unit or a
// cron job would: each run writes its lines and leaves the others, and no
// open blanks the glass; the description from the option, the environment
// or the configuration file, or found; keys; and its errors.
TEST_F(Boardsim, PeriphLcdWritesItsLinesAndLeavesTheRest) {
    std::ofstream(dir_ + "/periph.conf") << "# the display\n\n  3:0x27:pcf8574:16x2  \n";
    // Each one's messages to standard output, in order with the echoes; the
    // key is pressed while the first --keys waits, and released before the
    // second looks.
    std::ofstream(dir_ + "/steps.sh") << "lcd=" PERIPH_LCD "\n"
        "$lcd Hello world 2>&1; echo \"found $?\"\n"
        "$lcd --line 1 again 2>&1; echo \"line 1 $?\"\n"
        "printf 'one\\ntwo\\n' | PERIPH_DISPLAY=3:0x27:pcf8574:16x2 $lcd - 2>&1; echo \"stdin $?\"\n"
        "PERIPH_CONFIG=" + dir_ + "/periph.conf $lcd --column 4 x 2>&1; echo \"configured $?\"\n"
        "$lcd -d 0:0x20:keys --keys --wait 2>&1; echo \"waited $?\"\n"
        "sleep 1; $lcd -d 0:0x20:keys --keys 2>&1; echo \"none $?\"\n"
        "$lcd -d 3:0x27 --line 1 a b 2>&1; echo \"past $?\"\n"
        "$lcd --color 2,0,0 2>&1; echo \"usage $?\"\n"
        "$lcd -d 1:0x3f:pcf8574:20x4 hi 2>&1; echo \"no bus $?\"\n";
    const Outcome run = this->run("/bin/sh", "4000 press F3\n4300 release F3\n30000 quit\n", {dir_ + "/steps.sh"});
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    for (const char *line : {"found 0\n", "line 1 0\n", "stdin 0\n", "configured 0\n", "F3\nwaited 0\n", "\nnone 0\n",
                             "periph-lcd: LCD line 2 out of range (0 or 1)\npast 1\n",
                             "periph-lcd: --color takes R,G,B, each 0 or 1 (1,0,1 is magenta), not '2,0,0'\n"}) {
        EXPECT_NE(run.stdoutText.find(line), std::string::npos) << line << "---\n" << run.stdoutText;
    }
    EXPECT_NE(run.stdoutText.find("usage 2\n"), std::string::npos) << run.stdoutText;
    // The hint for a missing bus puts the very display asked for there.
    EXPECT_NE(run.stdoutText.find("periph-lcd: LCD: /dev/i2c-1, the header's I2C bus of this periph virtual board, is "
                                  "missing: give boardsim --display 1:0x3F:pcf8574:20x4 to put a display there (its "
                                  "own two are on buses 0 and 3)\nno bus 1\n"),
              std::string::npos)
        << run.stdoutText;
    // The glass went through these, in order, and never blank after the first.
    const std::vector<std::vector<std::string>> expected = {
        {"Hello           ", "world           "},
        {"Hello           ", "again           "},
        {"one             ", "two             "},
        {"one x           ", "two             "},
    };
    std::size_t reached = 0;
    for (const nlohmann::json &frame : run.eventsOf("frame", {{"display", "plain"}})) {
        const std::vector<std::string> lines = frame["lines"];
        if (reached > 0) {
            EXPECT_NE(lines[0], std::string(16, ' ')) << "an open blanked the glass";
        }
        if (reached < expected.size() && lines == expected[reached]) {
            ++reached;
        }
    }
    EXPECT_EQ(reached, expected.size()) << run.stdoutText;
}

// A user who may not open /dev/sensor is told which group to join.
TEST_F(Boardsim, PeriphProbeSaysWhoMayOpenTheSensorNode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to become another user";
    }
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a ThreadSanitizer program that may not read the test bed crashes in umockdev's preload";
#endif
    const Outcome run = this->run("/usr/bin/setpriv", "10000 quit\n",
                                  {"--reuid=65534", "--regid=65534", "--clear-groups", PERIPH_PROBE});
    EXPECT_NE(run.stdoutText.find("Sensors: no permission to open /dev/sensor: add yourself to group gpio (sudo "
                                  "usermod -aG gpio $USER, then log in again) or run as root\n"),
              std::string::npos)
        << run.stdoutText;
}

TEST_F(Boardsim, PeriphProbeShowsWhereTheDefaultsLeadAndFailsWithoutADisplay) {
    const Outcome onHeader = this->run(PERIPH_PROBE, "10000 quit\n", {}, "--keys-bus 1 --plain-bus 1");
    EXPECT_EQ(onHeader.status, 0) << onHeader.stdoutText;
    EXPECT_NE(onHeader.stdoutText.find("  /dev/i2c-1  periph virtual I2C adapter 1  [the header's bus]\n"),
              std::string::npos)
        << onHeader.stdoutText;
    EXPECT_NE(onHeader.stdoutText.find("  0 (buttonmenu's default) -> /dev/i2c-1, the header's bus (/dev/i2c-0 is "
                                       "missing)\n  3 (bannerdemo's default) -> /dev/i2c-1, the header's bus "
                                       "(/dev/i2c-3 is missing)\n"),
              std::string::npos)
        << onHeader.stdoutText;
    // Both displays are gone from time 0, so the probe finds none and says so with status 1, where
    // one that finds displays gives 0.
    const Outcome none = this->run(PERIPH_PROBE, "0 unplug keys\n0 unplug plain\n10000 quit\n");
    EXPECT_EQ(none.status, 1) << none.stdoutText;
    EXPECT_NE(none.stdoutText.find("Displays answering: 0\n"), std::string::npos) << none.stdoutText;
}

// For each program's interface number, periph-probe shows what the library
// records when that display cannot be opened, word for word: here against
// the library's own message, display unplugged, bus missing, bus given.
TEST_F(Boardsim, PeriphProbeShowsTheLibrarysMessageForEachProgram) {
    // numbers holds the probe's arguments, empty for its defaults. kind and number are what the
    // client is told to open, and program is the name under which the probe must report the same
    // failure.
    struct Case {
        const char *name, *script, *extra;
        std::vector<std::string> numbers;
        const char *program, *kind;
        int number;
    };
    const Case cases[] = {
        {"display with keys unplugged", "0 unplug keys\n", "", {}, "buttonmenu", "keys", 0},
        {"plain display unplugged, reached on the header's bus", "0 unplug plain\n", "--plain-bus 1", {},
         "bannerdemo", "plain", 3},
        {"a number given whose bus is missing", "", "", {"5"}, "buttonmenu", "keys", 5},
        {"a negative number", "", "", {"-2"}, "bannerdemo", "plain", -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = std::string(c.script) + "10000 quit\n";
        // The library's message is taken from a real failed open rather than written out here, so
        // the test follows the wording when it changes.
        const Outcome library =
            this->run(SIM_CLIENT, script, {"open", c.kind, std::to_string(c.number)}, c.extra);
        const std::string prefix = "open " + std::string(c.kind) + " " + std::to_string(c.number) + ": ";
        const std::size_t at = library.stdoutText.find(prefix);
        ASSERT_NE(at, std::string::npos) << library.stdoutText;
        const std::size_t begin = at + prefix.size();
        // The message runs from just behind the prefix to the end of that line, without the line
        // break.
        const std::string message = library.stdoutText.substr(begin, library.stdoutText.find('\n', begin) - begin);
        // An error begins with "LCD1602", while a successful open prints "opened". Without this
        // check a display that opened after all would give a meaningless text to look for.
        ASSERT_EQ(message.rfind("LCD1602", 0), 0u) << message;

        // The probe gets the same script and bus options as the client, since the message can
        // match word for word only if both meet the same fault.
        const Outcome probe = this->run(PERIPH_PROBE, script, c.numbers, c.extra);
        const std::string line = "  " + std::string(c.program) + " " + std::to_string(c.number) + ": " + message + "\n";
        EXPECT_NE(probe.stdoutText.find(line), std::string::npos) << line << "---\n" << probe.stdoutText;
    }
}

TEST_F(Boardsim, PeriphProbeHelpsAndSaysWhatToCheck) {
    const Outcome help = this->run(PERIPH_PROBE, "10000 quit\n", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.stdoutText.rfind("usage: periph-probe [INTERFACE...]\n", 0), 0u) << help.stdoutText;
    // "1x" begins like a number, so it must be refused as a whole and not be read as 1.
    const Outcome wrong = this->run(PERIPH_PROBE, "10000 quit\n", {"1x"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.stdoutText.rfind("periph-probe: '1x' is not an interface number\nusage:", 0), 0u)
        << wrong.stdoutText;
    const Outcome none = this->run(PERIPH_PROBE, "0 unplug keys\n0 unplug plain\n10000 quit\n");
    EXPECT_EQ(none.status, 1);
    for (const char *step : {"SDA to the header's pin 3 and SCL to pin 5", "address jumpers", "dtparam=i2c_arm=on",
                             "`i2cdetect -y 1`"}) {
        EXPECT_NE(none.stdoutText.find(step), std::string::npos) << step << "\n---\n" << none.stdoutText;
    }
    // The simulated board counts as a board here, so the hint to use boardsim must be absent. The
    // test on a machine without a board checks the opposite.
    EXPECT_EQ(none.stdoutText.find("boardsim -- "), std::string::npos) << "a board needs no simulator to run on";
}

// Run on this PC itself, with no board: the way to run the programs here.
TEST(PeriphProbe, OnAMachineThatIsNoBoardNamesBoardsim) {
    if (std::filesystem::exists("/proc/device-tree")) {
        GTEST_SKIP() << "this machine has a device tree";
    }
    FILE *pipe = ::popen(PERIPH_PROBE " 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, n);
    }
    EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 1);
    EXPECT_NE(text.find("\"Fail to init board\""), std::string::npos) << text;
    EXPECT_NE(text.find("  boardsim -- buttonmenu\n"), std::string::npos) << text;
    if (!std::filesystem::exists("/dev/sensor")) {
        EXPECT_NE(text.find("Sensors: /dev/sensor is missing: the sensor driver is not installed (install "
                            "periph-sensor-dkms, which loads it at boot) or not built for this kernel (sudo apt "
                            "install linux-headers-$(uname -r))\n"),
                  std::string::npos)
            << text;
    }
}

// Where no pseudo-terminal can be had (devpts not mounted), umockdev would
// end boardsim with a trap as it makes the first node: boardsim says why
// and exits as for any board it cannot set up.
TEST(BoardsimSetUp, NoPseudoTerminalsIsAMessageNotATrap) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, for a mount namespace";
    }
    const std::string command = std::string("unshare -m sh -c 'mount -t tmpfs none /dev/pts && exec ") + BOARDSIM +
                                " --headless --display 1:0x27:pcf8574:16x2 -- /bin/true' 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << status << ": " << text;
    EXPECT_EQ(WEXITSTATUS(status), 70) << text;
    EXPECT_EQ(text, "boardsim: cannot set the board up: no pseudo-terminal can be opened (No such device): umockdev "
                    "makes each device node one; mount devpts on /dev/pts (with /dev/ptmx)\n");
}

// buttonmenu's default page polls the keys without a pause: what that
// costs the bus, start-up aside (two runs, 5 s apart in length): the key
// sampler's reads (2 bytes every 15 ms), the clock, and the scrub, which
// sends all the keys display's state again every 2 s (about 140 bytes a
// second).
TEST_F(Boardsim, ButtonmenuDefaultPageCostsAtMost420BusBytesASecond) {
    const auto keysBytes = [&](long quitAt) {
        const Outcome run = this->run(BUTTONMENU, std::to_string(quitAt) + " quit\n", {}, "--bus-khz 100");
        EXPECT_EQ(run.status, 0) << run.stdoutText;
        const std::vector<std::string> bytes = run.events({"\"bytes\"", "\"display\":\"keys\""});
        return bytes.size() == 1 ? std::stol(Outcome::field(bytes[0], "bytes")) : -1L;
    };
    const long shortRun = keysBytes(1500), longRun = keysBytes(6500);
    ASSERT_GT(shortRun, 0);
    const double perSecond = static_cast<double>(longRun - shortRun) / 5.0;
    EXPECT_LE(perSecond, 420.0);
    EXPECT_GE(perSecond, 100.0) << "the keys are still read";
    std::printf("default page: %.0f bus bytes a second\n", perSecond);
}

// The custom-character example: its bar drawn from five glyphs, the log
// carrying the cell codes and the glyphs' rows, the backlight blinking.
TEST_F(Boardsim, BarGraphExampleDrawsWithItsGlyphs) {
    const Outcome run = this->run(BAR_GRAPH, "20000 quit\n", {"3", "1"});
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    EXPECT_EQ(run.stdoutText, "done\n");
    const std::vector<std::string> frames = run.events({"\"frame\"", "\"display\":\"plain\""});
    ASSERT_FALSE(frames.empty());
    const nlohmann::json last = Outcome::parse(frames.back());
    EXPECT_EQ(logBytes(last.at("line0")), "level  50%      ") << frames.back();
    // Half of the 16 cells are full. The code 12 is slot 4 written as 8 + 4, as the display shows
    // its custom characters at 8 to 15 as well as at 0 to 7; 32 is a space.
    EXPECT_EQ(last.at("codes").at(1), nlohmann::json({12, 12, 12, 12, 12, 12, 12, 12, 32, 32, 32, 32, 32, 32, 32, 32}))
        << "eight full cells (slot 4 is the byte 0x0C): " << frames.back();
    for (int slot = 0; slot < 5; ++slot) {
        // Slot 0 gives 0x1F << 4 = 0x1F0, masked to 0x10, the leftmost of five columns. Slot 4 is
        // not shifted and keeps 0x1F, all five. The mask drops the bits pushed beyond the cell's
        // width.
        const int rows = (0x1F << (4 - slot)) & 0x1F; // slot k lights k + 1 columns from the left
        EXPECT_EQ(last.at("glyphs").at(slot), nlohmann::json(std::vector<int>(8, rows))) << "slot " << slot;
    }
    // The bar moved a column at a time: a frame with three full cells and
    // a cell of two columns (slot 1, 0x09).
    EXPECT_FALSE(run.events({"\"frame\"", "[12,12,12,9,32,"}).empty());
    EXPECT_FALSE(run.events({"\"frame\"", "\"display\":\"plain\"", "\"backlight\":false"}).empty());
    EXPECT_EQ(last.at("backlight"), true);
    EXPECT_TRUE(run.events({"\"violation\""}).empty());
}

// The sensor contract's table against the model: the same program runs in
// scripts/kernel-test's virtual machine against the driver.
TEST_F(Boardsim, SensorModelKeepsTheDriversContract) {
    const Outcome run = this->run(SENSOR_CONTRACT, "20000 quit\n");
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    EXPECT_EQ(run.stdoutText.find("FAILED"), std::string::npos) << run.stdoutText;
    // The absence of "FAILED" alone would also hold for a program that stopped early. The summary
    // line shows that it reached its end.
    EXPECT_NE(run.stdoutText.find(" passed, 0 failed\n"), std::string::npos) << run.stdoutText;
}

TEST_F(Boardsim, SensorExampleSeesTheScriptedLevels) {
    // Each scripted change must give exactly one line, after the two starting levels: pin 11
    // rises, pin 13 rises, pin 11 falls. The script uses header pins, the output GPIO numbers.
    const Outcome run = this->run(SENSOR_WATCH, "300 sensor 11 1\n600 sensor 13 1\n900 sensor 11 0\n10000 quit\n", {"2"});
    EXPECT_EQ(run.status, 0) << run.stdoutText;
    EXPECT_EQ(run.stdoutText, "watching GPIO 17 (pin 11) and GPIO 27 (pin 13)\n"
                              "GPIO 17: 0\nGPIO 27: 0\nGPIO 17: 1\nGPIO 27: 1\nGPIO 17: 0\n");
    std::vector<std::string> requests;
    for (const std::string &line : run.events({"\"sensor_request\""})) {
        requests.push_back(Outcome::field(line, "request"));
    }
    // Three requests are compared at the front and three at the back. With at least six, both
    // ranges lie inside the vector and do not overlap.
    ASSERT_GE(requests.size(), 6u);
    const std::vector<std::string> lifecycle = {"add 17", "add 27", "start"};
    EXPECT_TRUE(std::equal(lifecycle.begin(), lifecycle.end(), requests.begin()));
    // The teardown stops first and then deletes the higher number before the lower. The deletes
    // name 2 and 1, not the GPIO numbers that the adds used.
    const std::vector<std::string> teardown = {"stop", "delete 2", "delete 1"};
    EXPECT_TRUE(std::equal(teardown.begin(), teardown.end(), requests.end() - 3));
    EXPECT_FALSE(run.events({"\"sensor\"", "\"pin\":13", "\"gpio\":27", "\"level\":1"}).empty());
}

} // namespace
