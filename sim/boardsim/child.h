// SPDX-License-Identifier: MIT
// The program under simulation: started with umockdev's preload library so
// that it finds the virtual board, its output read through a pipe.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace boardsim {

class Child {
public:
    Child() = default;
    ~Child(); // never leaves the program running
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Whether boardsim's guard is there to preload (without it nothing is
    // started); why not in `error`.
    static bool findsGuard(std::string &error);
    // Starts `command` with standard input from /dev/null and standard output
    // (and, when `captureStderr`, standard error) into a pipe.
    bool start(const std::vector<std::string> &command, bool captureStderr, std::string &error);
    // Why the program could not be executed (execve's errno), 0 when it was
    // or when start failed before that.
    int execError() const { return execError_; }

    int outputFd() const { return output_; }
    pid_t pid() const { return pid_; }

    // The exit status once the program has ended (128 + signal when killed).
    std::optional<int> poll();
    // Waits for the program to end by itself; its exit status.
    int wait() { return reap(0).value_or(-1); }
    // Ends the program: SIGTERM, then SIGKILL after a grace period. Once it
    // has ended, by itself or so, the processes it started end too.
    int stop();

private:
    std::optional<int> reap(int options);
    void endGroup();

    pid_t pid_ = -1;
    int output_ = -1;
    int execError_ = 0;
    std::optional<int> status_;
};

} // namespace boardsim
