// SPDX-License-Identifier: MIT
// The outcome of a step that talks to a display: done, or failed with the
// errno of the failed call and what the step was, for the message. It does
// not convert to bool: a failure reads as `failed()`.
#pragma once

namespace periph {

class Status {
public:
    static Status done() { return {}; }
    static Status failure(int error, const char *step) { return {error, step}; }

    bool failed() const { return error_ != 0; }
    int error() const { return error_; }
    const char *step() const { return step_; }

private:
    Status() = default;
    Status(int error, const char *step) : error_(error), step_(step) {}

    int error_ = 0;
    const char *step_ = nullptr;
};

} // namespace periph
