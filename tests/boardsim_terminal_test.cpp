// SPDX-License-Identifier: MIT
// boardsim's interactive screen, in a pseudo-terminal of a chosen size:
// what it draws is read from the terminal's side, as a user would see it.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// boardsim started on a terminal of `columns` x `lines`.
class TerminalRun {
public:
    TerminalRun(const std::vector<std::string> &args, int columns, int lines, const char *locale = nullptr) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(lines);
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            ::setenv("TERM", "xterm", 1);
            if (locale != nullptr) {
                ::setenv("LC_ALL", locale, 1);
            }
            std::vector<char *> argv;
            for (const std::string &arg : args) {
                argv.push_back(const_cast<char *>(arg.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~TerminalRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    bool started() const { return pid_ > 0; }

    // Reads what the screen receives until `text` has come, or 10 s passed.
    bool waitFor(const std::string &text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (screen_.find(text, seen_) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(master_, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                screen_.append(buffer, static_cast<std::size_t>(got));
            }
        }
        const std::size_t at = screen_.find(text, seen_);
        if (at == std::string::npos) {
            return false;
        }
        seen_ = at + text.size();
        return true;
    }
    void resize(int columns, int lines) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(lines);
        ::ioctl(master_, TIOCSWINSZ, &size);
    }
    // Presses q and returns boardsim's exit status.
    int quit() {
        EXPECT_EQ(::write(master_, "q", 1), 1);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string &screen() const { return screen_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string screen_;
    std::size_t seen_ = 0;
};

TEST(BoardsimTerminal, StatusLineIsAsWideAsTheTerminal) {
    // The sensor states end past column 80 of the status line.
    TerminalRun run({BOARDSIM, "--bus-khz", "0", "--", SENSOR_WATCH, "60"}, 120, 30);
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(run.waitFor("[7] GPIO27=0")) << run.screen();
    EXPECT_EQ(run.quit(), 0);
}

TEST(BoardsimTerminal, TooSmallSaysSoAndDrawsOnceLargeEnough) {
    TerminalRun run({BOARDSIM, "--bus-khz", "0", "--", SENSOR_WATCH, "60"}, 60, 20);
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(run.waitFor("boardsim needs a terminal of at least 80x24;")) << run.screen();
    EXPECT_TRUE(run.waitFor("this one is 60x20")) << run.screen();
    run.resize(80, 24);
    EXPECT_TRUE(run.waitFor("program output")) << run.screen();
    EXPECT_EQ(run.quit(), 0);
}

TEST(BoardsimTerminal, LongProgramPathIsShortenedBeforeTheQuitHint) {
    // No character twice in a row: the terminal would get those as a repeat.
    const std::string kLongName = "-a-long-directory-name-that-goes-on-and-on-for-seventy-characters-or-so";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("boardsim-title-" + std::to_string(::getpid()) + kLongName);
    std::filesystem::create_directories(dir);
    const std::string program = (dir / "sensor_watch").string();
    std::filesystem::create_symlink(SENSOR_WATCH, program);
    {
        TerminalRun run({BOARDSIM, "--bus-khz", "0", "--", program, "60"}, 80, 24);
        ASSERT_TRUE(run.started());
        // Room for 51 characters of title after "boardsim: ": the tail of the path.
        const std::string shown = "boardsim: ..." + program.substr(program.size() - 48);
        EXPECT_TRUE(run.waitFor(shown)) << run.screen();
        EXPECT_TRUE(run.waitFor("q or Ctrl-C: quit")) << run.screen();
        EXPECT_EQ(run.quit(), 0);
    }
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

// A program that writes and ends leaves its glass and output on the screen
// until the user quits; boardsim then exits with the program's status.
// The glass as the ROM draws it, in the terminal's UTF-8, as the log has it:
// the degree sign written is A00's 0xDF (the semi-voiced mark), the u
// umlaut 0xF5, the sharp s 0xE2 (beta); '?' where the terminal's locale has
// only ASCII.
TEST(BoardsimTerminal, TheGlassIsDrawnAsTheRomDrawsIt) {
    const std::string text = "23.5\xC2\xB0" "C Gr\xC3\xBC\xC3\x9F" "e";
    {
        TerminalRun run({BOARDSIM, "--bus-khz", "0", "--", PERIPH_LCD, "-d", "3:0x27:pcf8574:16x2", text}, 100, 30,
                        "C.UTF-8");
        ASSERT_TRUE(run.started());
        EXPECT_TRUE(run.waitFor("23.5\xEF\xBE\x9F" "C Gr\xC3\xBC\xCE\xB2" "e")) << run.screen();
        EXPECT_EQ(run.quit(), 0);
    }
    TerminalRun ascii({BOARDSIM, "--bus-khz", "0", "--", PERIPH_LCD, "-d", "3:0x27:pcf8574:16x2", text}, 100, 30, "C");
    ASSERT_TRUE(ascii.started());
    EXPECT_TRUE(ascii.waitFor("23.5?C Gr?")) << ascii.screen();
    EXPECT_EQ(ascii.quit(), 0);
}

TEST(BoardsimTerminal, TheScreenStaysAfterTheProgramExits) {
    TerminalRun run({BOARDSIM, "--bus-khz", "0", "--", "/bin/sh", "-c", "echo written; exit 3"}, 100, 30);
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(run.waitFor("program exited with 3; q quits")) << run.screen();
    EXPECT_NE(run.screen().find("written"), std::string::npos) << run.screen();
    EXPECT_EQ(run.quit(), 3);
}

} // namespace
