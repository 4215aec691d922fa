// SPDX-License-Identifier: MIT
// The outcome of a step that talks to a display: done, or failed with the
// errno of the failed call and which step it was, for the message. It does
// not convert to bool: a failure reads as `failed()`.
#pragma once

#include <cerrno>
#include <cstdint>

namespace periph {

// The steps whose failure a message names.
enum class Step {
    None,
    OpenBus,           // the bus node could not be opened
    NoAnswer,          // the display's expander does not answer
    Transfer,          // an ordinary transfer kept failing
    Initialisation,    // bringing the controller into step failed
    ReadBack,          // reading the controller back failed
    LostConfiguration, // a key read found the expander reset
    InUse,             // another process drives the display
};

// The step as the messages say it.
constexpr const char *stepText(Step step) {
    switch (step) {
    case Step::None: return "done";
    case Step::OpenBus: return "cannot open the bus";
    case Step::NoAnswer: return "no answer from the display's expander";
    case Step::Transfer: return "transfer failed";
    case Step::Initialisation: return "initialisation failed";
    case Step::ReadBack: return "reading the controller back failed";
    case Step::LostConfiguration: return "the expander lost its configuration";
    case Step::InUse: return "in use by another process";
    }
    return "?";
}

class Status {
public:
    static Status done() { return {}; }
    static Status failure(int error, Step step) { return {error, step}; }
    // The display at `address` is another process's (`holder`, 0 unknown).
    static Status inUse(std::uint16_t address, int holder) {
        Status status(EBUSY, Step::InUse);
        status.address_ = address;
        status.holder_ = holder;
        return status;
    }

    bool failed() const { return error_ != 0; }
    int error() const { return error_; }
    Step step() const { return step_; }
    std::uint16_t address() const { return address_; }
    int holder() const { return holder_; }

private:
    Status() = default;
    Status(int error, Step step) : error_(error), step_(step) {}

    int error_ = 0;
    Step step_ = Step::None;
    std::uint16_t address_ = 0;
    int holder_ = 0;
};

} // namespace periph
