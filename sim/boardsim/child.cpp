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
#include <thread>

namespace boardsim {
namespace {

constexpr const char *kPreload = "libumockdev-preload.so.0";
constexpr auto kGracePeriod = std::chrono::seconds(2);

// The preload goes after whatever is preloaded already: a sanitizer
// runtime must stay first.
std::string preloadList() {
    const char *existing = std::getenv("LD_PRELOAD");
    if (existing == nullptr || *existing == '\0') {
        return kPreload;
    }
    return std::string(existing) + ":" + kPreload;
}

} // namespace

bool Child::start(const std::vector<std::string> &command, bool captureStderr, std::string &error) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const std::string preload = preloadList();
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
        // Should boardsim itself be killed, the kernel ends the program too.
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
        ::setenv("LD_PRELOAD", preload.c_str(), 1);
        ::execvp(argv[0], argv.data());
        const int failure = errno;
        [[maybe_unused]] ssize_t ignored = ::write(execFds[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ::close(execFds[1]);
    int failure = 0;
    const ssize_t got = ::read(execFds[0], &failure, sizeof failure);
    ::close(execFds[0]);
    output_ = pipeFds[0];
    if (got == static_cast<ssize_t>(sizeof failure)) {
        error = "cannot start " + command[0] + ": " + std::strerror(failure);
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
    }
    return status_;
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
