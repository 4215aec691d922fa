// SPDX-License-Identifier: MIT
// Contract tests of the real buttonmenu and bannerdemo binaries, run against
// a test double of libperiph.so.1 (same SONAME, scripted results, every call
// logged between the programs' own output lines) and a clock double.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// What one run left behind: the exit status and standard output split into lines. Standard error
// is not captured, so whatever goes there passes through to the test's own output.
struct Outcome {
    int status = -1;
    Lines lines;
};

// Runs `program` with the doubles; `network` (run as root only) sets up a
// private network namespace with the given shell commands first.
Outcome runProgram(const char *program, const std::vector<std::string> &args, const std::string &script,
                   const char *network = nullptr) {
    int pipeFds[2];
    // A failed pipe can only be recorded here, not abort the test: gtest's ASSERT macros return
    // without a value, and this function has to return an Outcome.
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // This comes before the doubles enter the environment, so the shell and its ip commands
        // run against the normal libraries. Only the child changes namespace; the test process
        // stays in its own. A failure ends the child with status 98, which no case expects.
        if (network != nullptr && (::unshare(CLONE_NEWNET) != 0 || std::system(network) != 0)) {
            std::puts("network namespace set-up failed");
            ::_exit(98);
        }
        // The address sanitizer's runtime has to be loaded ahead of other libraries, so it leads
        // the preload list when there is one.
        const std::string preload = std::string(ASAN_RUNTIME).empty()
                                        ? std::string(LIBC_DOUBLE)
                                        : std::string(ASAN_RUNTIME) + ":" + LIBC_DOUBLE;
        // The double first; under the emulator, the sysroot's libraries after it.
        std::string libraryPath = DOUBLE_DIR;
        // The colon is added only when a path follows it, because the dynamic loader reads an
        // empty entry as the current directory.
        if (*EMULATOR_LIBRARY_PATH != '\0') {
            libraryPath += ':';
            libraryPath += EMULATOR_LIBRARY_PATH;
        }
        // TZ=UTC fixes the time of day that the expected lines contain: second 100 must read
        // 00:01:40 whatever the zone of the machine running the tests.
        const std::vector<std::string> environment = {"LD_LIBRARY_PATH=" + libraryPath,
                                                      "LD_PRELOAD=" + preload, "PERIPH_DOUBLE=" + script, "TZ=UTC"};
        // Built for another machine, the program runs through the emulator,
        // which takes the program's environment as -E settings.
        std::vector<std::string> words;
        // The setting is split at white space, so it may hold a command with its own options, but
        // a path containing a space would fall apart into two words.
        std::istringstream emulator(EMULATOR);
        for (std::string word; emulator >> word;) {
            words.push_back(word);
        }
        const bool emulated = !words.empty();
        for (const std::string &setting : environment) {
            // Under an emulator the settings go only to the emulated program; in the real
            // environment they would make the emulator itself load doubles built for another
            // machine. In the native case putenv keeps the pointer it is given, so each string is
            // allocated and left alive until the exec replaces the process.
            if (emulated) {
                words.insert(words.end(), {"-E", setting});
            } else {
                ::putenv(const_cast<char *>((new std::string(setting))->c_str()));
            }
        }
        // The order matters: emulator and its options, the -E pairs, the program, then its
        // arguments. Anything placed after the program's name is handed to the program instead.
        words.push_back(program);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        // The pointers lead into the strings held by words, so words must not change from here to
        // the exec. The null pointer added last marks the end of the list for execvp, which
        // returns only on failure; the child then ends with 97.
        for (std::string &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(97);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    // Output is drained to its end before waitpid. Waiting first could hang, with the child
    // blocked on a full pipe and the parent blocked on the child. The end is seen only because the
    // parent has closed its own copy of the write end.
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    Outcome outcome;
    // A death by signal is reported as a shell does it: an abort, signal 6, gives 134. A crash
    // therefore differs from the 0 and 255 the tests expect.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    std::istringstream lines(text);
    // Empty lines are kept, and so is a last line without a newline; a final newline adds no extra
    // line.
    for (std::string line; std::getline(lines, line);) {
        outcome.lines.push_back(line);
    }
    return outcome;
}

// Comparing one text instead of two vectors lets gtest print a line-by-line difference. The
// newline after each line keeps "ab" distinct from "a" followed by "b".
std::string joined(const Lines &lines) {
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

// ---------------------------------------------------------------- bannerdemo

TEST(Bannerdemo, StagesInOrderWhateverClearAndWriteReturn) {
    struct Case {
        const char *name;
        const char *script;
        Lines lines;
    };
    // A call the script does not name returns 0. The value from LCD1602Init is passed to every
    // later LCD call, so the last case shows -2 carried through to LCD1602DeInit, and a clear
    // returning -3 without the "Fail to Clear" line.
    const Case cases[] = {
        {"all succeed", "",
         {"@boardInit() -> 0", "@LCD1602Init(3) -> 0", "@LCD1602Clear(0) -> 0", "clearing LCD1602", "@sleep(1)",
          "@LCD1602DispLines(0,\"  Z&O Char LCD\",\"--by Kestrelwick\") -> 0", "displaying LCD1602",
          "@LCD1602DeInit(0)"}},
        {"clear and write fail", "LCD1602Clear=-1 LCD1602DispLines=-1",
         {"@boardInit() -> 0", "@LCD1602Init(3) -> 0", "@LCD1602Clear(0) -> -1", "Fail to Clear", "clearing LCD1602",
          "@sleep(1)", "@LCD1602DispLines(0,\"  Z&O Char LCD\",\"--by Kestrelwick\") -> -1",
          "Fail to Display String", "displaying LCD1602", "@LCD1602DeInit(0)"}},
        {"only -1 is a failure", "LCD1602Init=-2 LCD1602Clear=-3",
         {"@boardInit() -> 0", "@LCD1602Init(3) -> -2", "@LCD1602Clear(-2) -> -3", "clearing LCD1602", "@sleep(1)",
          "@LCD1602DispLines(-2,\"  Z&O Char LCD\",\"--by Kestrelwick\") -> 0", "displaying LCD1602",
          "@LCD1602DeInit(-2)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = runProgram(BANNERDEMO, {}, c.script);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(joined(run.lines), joined(c.lines));
    }
}

// Any of the tried negative results from boardInit stops the program, whereas for the LCD only -1
// does, as the -2 case above shows. A parent sees just the low eight bits of an exit status, so -1
// arrives as 255. The argument "4" shows up in the logged init call.
TEST(StartUp, FailuresEndWith255AndNoFurtherCall) {
    struct Case {
        const char *program;
        const char *script;
        Lines lines;
    };
    const Case cases[] = {
        {BANNERDEMO, "boardInit=-1", {"@boardInit() -> -1", "Fail to init board"}},
        {BANNERDEMO, "boardInit=-5", {"@boardInit() -> -5", "Fail to init board"}},
        {BANNERDEMO, "LCD1602Init=-1", {"@boardInit() -> 0", "@LCD1602Init(4) -> -1", "Fail to init LCD1602"}},
        {BUTTONMENU, "boardInit=-1", {"@boardInit() -> -1", "Fail to init board"}},
        {BUTTONMENU, "LCD1602KeyInit=-1", {"@boardInit() -> 0", "@LCD1602KeyInit(4) -> -1", "Fail to init LCD1602"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.script);
        const Outcome run = runProgram(c.program, {"4"}, c.script);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(joined(run.lines), joined(c.lines));
    }
}

TEST(StartUp, InterfaceNumberFromExactlyOneArgument) {
    struct Case {
        std::vector<std::string> args;
        int keysBus, plainBus; // what buttonmenu and bannerdemo pass on
    };
    // With no argument, or more than one, each program uses its default, 0 or 3. An empty or
    // non-numeric single argument still counts as given and yields 0. Leading digits are enough,
    // so "12abc" gives 12, and values beyond int stop at its limits: "2147483648" gives
    // 2147483647.
    const Case cases[] = {
        {{}, 0, 3},
        {{"2"}, 2, 2},
        {{"1", "2"}, 0, 3},
        {{"1", "2", "3"}, 0, 3},
        {{""}, 0, 0},
        {{"abc"}, 0, 0},
        {{"-1"}, -1, -1},
        {{"+7"}, 7, 7},
        {{" 7"}, 7, 7},
        {{"12abc"}, 12, 12},
        {{"2147483647"}, 2147483647, 2147483647},
        {{"2147483648"}, 2147483647, 2147483647},
        {{"-2147483649"}, -2147483647 - 1, -2147483647 - 1},
        {{"99999999999999999999"}, 2147483647, 2147483647},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : "\"" + c.args[0] + "\" and " + std::to_string(c.args.size() - 1) + " more");
        // Making the init call fail ends the program right after the line under test, so no key
        // script is needed.
        const Outcome menu = runProgram(BUTTONMENU, c.args, "LCD1602KeyInit=-1");
        // Guards the index below; a program that failed to start may have printed nothing.
        ASSERT_GE(menu.lines.size(), 2u);
        EXPECT_EQ(menu.lines[1], "@LCD1602KeyInit(" + std::to_string(c.keysBus) + ") -> -1");
        const Outcome banner = runProgram(BANNERDEMO, c.args, "LCD1602Init=-1");
        ASSERT_GE(banner.lines.size(), 2u);
        EXPECT_EQ(banner.lines[1], "@LCD1602Init(" + std::to_string(c.plainBus) + ") -> -1");
    }
}

// ---------------------------------------------------------------- buttonmenu

const Lines kMenuStart = {"@boardInit() -> 0", "@LCD1602KeyInit(0) -> 0", "@LCD1602KeyClear(0)",
                          "waiting key press..."};

// Builds the full expected log of a run: the fixed start, the lines the loop adds, and the closing
// "@end".
Lines menu(std::initializer_list<std::string> loop) {
    Lines lines = kMenuStart;
    lines.insert(lines.end(), loop);
    lines.push_back("@end");
    return lines;
}

const std::string kDefault = "@LCD1602KeyDispStr(0,0,0,\"#Default\")";
const std::string kClear = "@LCD1602KeyClear(0)";
// Logged at the end of each pass that leaves a page other than the default showing; passes on the
// default page have none.
const std::string kPause = "@usleep(1000)";

// Each entry is key value@second and serves one pass of the loop. No key reads 31, and each
// pressed key takes its bit away: F1 gives 30, F2 29, F3 27, F4 23 and the fifth key 15. Keys
// combine, so F3 with the fifth is 31 - 4 - 16 = 11.
TEST(Buttonmenu, KeySequencesGiveTheDisplayCalls) {
    struct Case {
        const char *name;
        const char *keys;
        Lines lines;
    };
    // The "time:" line appears when the second changes, while the display call also follows each
    // redraw of the default page, since the clear has wiped the clock. The time is the second
    // within the day: 4102444800 is a whole number of days, hence 00:00:00.
    const Case cases[] = {
        {"no key at start: the default page and the time at once", "keys=31@100",
         menu({"@LCD1602GetKey(0) -> 31", kClear, kDefault, "time:00:01:40",
               "@LCD1602KeyDispStr(0,0,1,\"00:01:40\")"})},
        {"an error from the key read reads as no key", "keys=-1@100",
         menu({"@LCD1602GetKey(0) -> -1", kClear, kDefault, "time:00:01:40",
               "@LCD1602KeyDispStr(0,0,1,\"00:01:40\")"})},
        {"the clock is written once a second, not on every pass", "keys=31@100;31@100;31@101",
         menu({"@LCD1602GetKey(0) -> 31", kClear, kDefault, "time:00:01:40",
               "@LCD1602KeyDispStr(0,0,1,\"00:01:40\")", "@LCD1602GetKey(0) -> 31", "@LCD1602GetKey(0) -> 31",
               "time:00:01:41", "@LCD1602KeyDispStr(0,0,1,\"00:01:41\")"})},
        {"a key held at start shows its page once, pausing on every pass", "keys=29@100;29@100;31@100",
         menu({"@LCD1602GetKey(0) -> 29", kClear, "@LCD1602KeyDispStr(0,0,0,\"#F2-Your favor\")",
               "@LCD1602KeyDispStr(0,0,1,\"Come add it\")", kPause, "@LCD1602GetKey(0) -> 29", kPause,
               "@LCD1602GetKey(0) -> 31", kPause})},
        {"F4 then F3 switches straight across", "keys=23@100;27@100",
         menu({"@LCD1602GetKey(0) -> 23", kClear, "@LCD1602KeyDispStr(0,0,0,\"#F4-About\")",
               "@LCD1602KeyDispStr(0,0,1,\"by Kestrelwick\")", kPause, "@LCD1602GetKey(0) -> 27", kClear,
               "@LCD1602KeyDispStr(0,0,0,\"#F3-Your idea\")", "@LCD1602KeyDispStr(0,0,1,\"Come show it\")", kPause})},
        {"back inside the same second: the clock comes back with the title, printed once",
         "keys=31@100;29@100;31@100;15@100;15@100;15@101",
         menu({"@LCD1602GetKey(0) -> 31", kClear, kDefault, "time:00:01:40",
               "@LCD1602KeyDispStr(0,0,1,\"00:01:40\")", "@LCD1602GetKey(0) -> 29", kClear,
               "@LCD1602KeyDispStr(0,0,0,\"#F2-Your favor\")", "@LCD1602KeyDispStr(0,0,1,\"Come add it\")", kPause,
               "@LCD1602GetKey(0) -> 31", kPause, "@LCD1602GetKey(0) -> 15", kClear, kDefault,
               "@LCD1602KeyDispStr(0,0,1,\"00:01:40\")", "@LCD1602GetKey(0) -> 15", "@LCD1602GetKey(0) -> 15",
               "time:00:01:41",
               "@LCD1602KeyDispStr(0,0,1,\"00:01:41\")"})},
        {"F1 and F2 together (28) on the default page: only the clock goes on", "keys=31@100;28@101",
         menu({"@LCD1602GetKey(0) -> 31", kClear, kDefault, "time:00:01:40",
               "@LCD1602KeyDispStr(0,0,1,\"00:01:40\")", "@LCD1602GetKey(0) -> 28", "time:00:01:41",
               "@LCD1602KeyDispStr(0,0,1,\"00:01:41\")"})},
        {"fifth key while F3 is held (11) keeps F3; alone it goes back", "keys=27@100;11@100;31@100;15@102",
         menu({"@LCD1602GetKey(0) -> 27", kClear, "@LCD1602KeyDispStr(0,0,0,\"#F3-Your idea\")",
               "@LCD1602KeyDispStr(0,0,1,\"Come show it\")", kPause, "@LCD1602GetKey(0) -> 11", kPause,
               "@LCD1602GetKey(0) -> 31", kPause, "@LCD1602GetKey(0) -> 15", kClear, kDefault, "time:00:01:42",
               "@LCD1602KeyDispStr(0,0,1,\"00:01:42\")"})},
        // 64-bit time on every target: the 32-bit board's clock runs on past
        // 2038-01-19 03:14:07 UTC, to the end of the century and beyond.
        {"the clock past 2038", "keys=31@2147483647;31@2147483648;31@4102444799;31@4102444800",
         menu({"@LCD1602GetKey(0) -> 31", kClear, kDefault, "time:03:14:07",
               "@LCD1602KeyDispStr(0,0,1,\"03:14:07\")", "@LCD1602GetKey(0) -> 31", "time:03:14:08",
               "@LCD1602KeyDispStr(0,0,1,\"03:14:08\")", "@LCD1602GetKey(0) -> 31", "time:23:59:59",
               "@LCD1602KeyDispStr(0,0,1,\"23:59:59\")", "@LCD1602GetKey(0) -> 31", "time:00:00:00",
               "@LCD1602KeyDispStr(0,0,1,\"00:00:00\")"})},
        {"releasing and pressing again draws the page afresh", "keys=29@100;31@100;29@100",
         menu({"@LCD1602GetKey(0) -> 29", kClear, "@LCD1602KeyDispStr(0,0,0,\"#F2-Your favor\")",
               "@LCD1602KeyDispStr(0,0,1,\"Come add it\")", kPause, "@LCD1602GetKey(0) -> 31", kPause,
               "@LCD1602GetKey(0) -> 29", kClear, "@LCD1602KeyDispStr(0,0,0,\"#F2-Your favor\")",
               "@LCD1602KeyDispStr(0,0,1,\"Come add it\")", kPause})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = runProgram(BUTTONMENU, {}, c.keys);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(joined(run.lines), joined(c.lines));
    }
}

TEST(Buttonmenu, LoopAllocatesNothingAndLeavesNoDescriptorOpen) {
    // Every page, the clock changing, F1's address lookup with its socket.
    std::string keys = "audit keys=31@100";
    // Nine seconds of eight keys each, plus the first entry, make 73 passes. Each second starts
    // with 31 on the default page so that the clock has to change, and 15 leads back from F4 to
    // that page.
    for (int second = 101; second < 110; ++second) {
        for (const char *key : {"31", "30", "31", "29", "27", "23", "15", "31"}) {
            keys.append(";").append(key).append("@").append(std::to_string(second));
        }
    }
    const Outcome run = runProgram(BUTTONMENU, {}, keys);
    EXPECT_EQ(run.status, 0);
    ASSERT_GE(run.lines.size(), 2u);
    // The audit line stands just before "@end". The size check above also keeps the unsigned
    // subtraction from wrapping round.
    EXPECT_EQ(run.lines[run.lines.size() - 2], "@audit allocations=0 descriptors=0") << joined(run.lines);
}

// Page F1 in a network namespace of the test's own, where only the
// interfaces it creates exist (veth: the dummy module is not available).
TEST(Buttonmenu, PageF1ShowsTheFirstInterfaceWithAnAddress) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a network namespace (unshare -n)";
    }
    struct Case {
        const char *name;
        const char *network;
        Lines afterTitle;
    };
    // The veth links are never set up, so an address must be found on an interface that is down.
    // wlan0 is created after usb0 and still wins, so the order is the program's own, not that of
    // creation. In the last case "true" does nothing, but passing a command is what gives the run
    // its empty namespace, where lo is down and has no address.
    const Case cases[] = {
        {"only usb0 has an address", "ip link add usb0 type veth peer name usb0peer && ip addr add 192.0.2.7/24 dev usb0",
         {"@LCD1602KeyDispStr(0,0,1,\"192.0.2.7\")", kPause}},
        {"usb0 and lo have one: lo is not tried",
         "ip link set lo up && ip link add usb0 type veth peer name usb0peer && ip addr add 192.0.2.8/24 dev usb0",
         {"@LCD1602KeyDispStr(0,0,1,\"192.0.2.8\")", kPause}},
        {"wlan0 comes before usb0",
         "ip link add usb0 type veth peer name usb0peer && ip addr add 192.0.2.8/24 dev usb0 && "
         "ip link add wlan0 type veth peer name wlan0peer && ip addr add 192.0.2.9/24 dev wlan0",
         {"@LCD1602KeyDispStr(0,0,1,\"192.0.2.9\")", kPause}},
        {"only lo, up", "ip link set lo up", {"@LCD1602KeyDispStr(0,0,1,\"127.0.0.1\")", kPause}},
        {"no address anywhere: line 1 stays empty", "true", {kPause}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = runProgram(BUTTONMENU, {}, "keys=30@100", c.network);
        EXPECT_EQ(run.status, 0) << joined(run.lines);
        // Put together by hand because menu() takes only a literal list, while the lines after the
        // title differ from case to case.
        Lines expected = kMenuStart;
        expected.insert(expected.end(), {"@LCD1602GetKey(0) -> 30", kClear, "@LCD1602KeyDispStr(0,0,0,\"#F1-IP address\")"});
        expected.insert(expected.end(), c.afterTitle.begin(), c.afterTitle.end());
        expected.push_back("@end");
        EXPECT_EQ(joined(run.lines), joined(expected));
    }
}

} // namespace
