// SPDX-License-Identifier: MIT
#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <thread>

namespace boardsim {
namespace {

constexpr const char *kPreload = "libumockdev-preload.so.0";
constexpr auto kGracePeriod = std::chrono::seconds(2);
constexpr auto kGroupGracePeriod = std::chrono::milliseconds(200);

// boardsim's guard (see guard/device_guard.c): beside boardsim in the build
// tree, else where an install put it relative to boardsim (whatever prefix
// it was installed to), else where this build would install it. Empty,
// with where it was looked for in `looked`, when none is there.
std::string guardLibrary(std::string &looked) {
    std::vector<std::string> places;
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        const std::string path(self, static_cast<std::size_t>(length));
        const std::string directory = path.substr(0, path.rfind('/') + 1);
        places = {directory + "boardsim-guard.so", directory + BOARDSIM_GUARD_FROM_BINDIR};
    }
    places.emplace_back(BOARDSIM_GUARD_INSTALLED);
    for (const std::string &place : places) {
        if (::access(place.c_str(), R_OK) == 0) {
            char *real = ::realpath(place.c_str(), nullptr); // no "bin/.." in what the program sees
            const std::string found = real != nullptr ? real : place;
            std::free(real);
            return found;
        }
        looked += (looked.empty() ? "" : ", ") + place;
    }
    return "";
}

// The guard and umockdev's preload go after whatever is preloaded already
// (a sanitizer runtime must stay first), the guard before umockdev's.
// Without the guard a program would meet umockdev's gaps (a select on the
// sensor that never wakes): none then, and why in `error`.
std::optional<std::string> preloadList(std::string &error) {
    std::string list;
    if (const char *existing = std::getenv("LD_PRELOAD"); existing != nullptr && *existing != '\0') {
        list = std::string(existing) + ":";
    }
    std::string looked;
    const std::string guard = guardLibrary(looked);
    if (guard.empty()) {
        error = "its guard, boardsim-guard.so, is missing (looked for " + looked +
                "): without it a program would meet what umockdev cannot emulate; install boardsim whole";
        return std::nullopt;
    }
    return list + guard + ":" + kPreload;
}

// The program's path as execvp would find it: a name with a slash as it
// is, else the first executable of that name on PATH.
std::string findProgram(const std::string &name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char *path = std::getenv("PATH");
    std::string_view rest = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t end = rest.find(':');
        std::string dir(rest.substr(0, end));
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string_view::npos) {
            return name; // execve then reports ENOENT
        }
        rest.remove_prefix(end + 1);
    }
}

} // namespace

bool Child::findsGuard(std::string &error) { return preloadList(error).has_value(); }

bool Child::start(const std::vector<std::string> &command, bool captureStderr, std::string &error) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Everything the child needs is made before the fork: after it, the
    // child of a threaded process (umockdev serves from a thread) may only
    // make async-signal-safe calls.
    const std::string program = findProgram(command[0]);
    const std::optional<std::string> preloads = preloadList(error);
    if (!preloads) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    const std::string preload = "LD_PRELOAD=" + *preloads;
    std::vector<char *> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0) {
            environment.push_back(*entry);
        }
    }
    environment.push_back(const_cast<char *>(preload.c_str()));
    environment.push_back(nullptr);
    std::vector<char *> argv;
    for (const std::string &arg : command) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // Report a failed exec through a second pipe that closes on success.
    int execFds[2];
    if (::pipe2(execFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        for (int fd : {pipeFds[0], pipeFds[1], execFds[0], execFds[1]}) {
            ::close(fd);
        }
        return false;
    }
    if (pid_ == 0) {
        // A process group of its own, so that what the program starts ends
        // with it. Should boardsim itself be killed, the kernel ends the
        // program too.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() == 1) {
            ::_exit(127); // boardsim is already gone
        }
        // boardsim ignores SIGPIPE for itself; the program starts as it would without it.
        ::signal(SIGPIPE, SIG_DFL);
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        if (captureStderr) {
            ::dup2(pipeFds[1], STDERR_FILENO);
        }
        ::execve(program.c_str(), argv.data(), environment.data());
        const int failure = errno;
        [[maybe_unused]] ssize_t ignored = ::write(execFds[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::setpgid(pid_, pid_); // as the child does: whichever runs first
    ::close(pipeFds[1]);
    ::close(execFds[1]);
    int failure = 0;
    const ssize_t got = ::read(execFds[0], &failure, sizeof failure);
    ::close(execFds[0]);
    output_ = pipeFds[0];
    if (got == static_cast<ssize_t>(sizeof failure)) {
        error = "cannot start " + command[0] + ": " + std::strerror(failure);
        execError_ = failure;
        reap(0);
        return false;
    }
    return true;
}

std::optional<int> Child::reap(int options) {
    if (status_ || pid_ <= 0) {
        return status_;
    }
    int raw = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &raw, options);
    } while (done < 0 && errno == EINTR);
    if (done == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        endGroup();
    }
    return status_;
}

// The program has ended: whatever it left running in its group goes too.
void Child::endGroup() {
    if (::kill(-pid_, SIGTERM) != 0) {
        return; // nothing left
    }
    const auto deadline = std::chrono::steady_clock::now() + kGroupGracePeriod;
    while (::kill(-pid_, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid_, SIGKILL);
}

std::optional<int> Child::poll() { return reap(WNOHANG); }

int Child::stop() {
    if (pid_ <= 0) {
        return -1;
    }
    if (!poll()) {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kGracePeriod;
        while (!poll() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!poll()) {
            ::kill(pid_, SIGKILL);
            reap(0);
        }
    }
    return *status_;
}

Child::~Child() {
    if (pid_ > 0) {
        stop();
    }
    if (output_ >= 0) {
        ::close(output_);
    }
}

} // namespace boardsim
