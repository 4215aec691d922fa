// SPDX-License-Identifier: MIT
// The run's events as JSON lines: one object a line, written as they happen.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace boardsim {

// An object whose members keep the order they were given in.
using Json = nlohmann::ordered_json;

// Text as a JSON string that keeps every byte: each byte becomes the code
// point of its value, so bytes outside ASCII reach the log as \u00XX and
// any byte a program writes to a display survives the trip.
Json bytesText(std::string_view text);

class EventLog {
public:
    EventLog() = default;
    ~EventLog();
    bool open(const std::string &path);
    // Writes {"t":<ms>,"event":"<event>",<the members of fields>}.
    void write(long long ms, const char *event, const Json &fields = Json::object());
    // Closes the file; false when a line could not be written (a full disk).
    bool close();

private:
    std::mutex mutex_;
    std::FILE *file_ = nullptr;
    bool failed_ = false;
};

} // namespace boardsim
