// SPDX-License-Identifier: MIT
#include "event_log.h"

namespace boardsim {

std::string jsonString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

EventLog::~EventLog() { close(); }

bool EventLog::close() {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) {
        failed_ = std::fclose(file_) != 0 || failed_;
        file_ = nullptr;
    }
    return !failed_;
}

bool EventLog::open(const std::string &path) {
    file_ = std::fopen(path.c_str(), "we");
    return file_ != nullptr;
}

void EventLog::write(long long ms, const char *event, const std::string &fields) {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) {
        return;
    }
    const int written = std::fprintf(file_, "{\"t\":%lld,\"event\":\"%s\"%s%s}\n", ms, event,
                                     fields.empty() ? "" : ",", fields.c_str());
    failed_ = written < 0 || std::fflush(file_) != 0 || failed_;
}

} // namespace boardsim
