// SPDX-License-Identifier: MIT
// The run's events as JSON lines: one object a line, written as they happen.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace boardsim {

// Quotes text for JSON; bytes outside printable ASCII become \u00XX, so any
// byte a program writes to a display survives the trip.
std::string jsonString(std::string_view text);

class EventLog {
public:
    EventLog() = default;
    ~EventLog();
    bool open(const std::string &path);
    // Writes {"t":<ms>,"event":"<event>",<fields>} where fields is a JSON
    // member list already quoted (may be empty).
    void write(long long ms, const char *event, const std::string &fields);
    // Closes the file; false when a line could not be written (a full disk).
    bool close();

private:
    std::mutex mutex_;
    std::FILE *file_ = nullptr;
    bool failed_ = false;
};

} // namespace boardsim
