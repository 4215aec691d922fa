// SPDX-License-Identifier: MIT
#include "event_log.h"

namespace boardsim {

// Writes events as JSON lines under a mutex, so lines from several threads do not mix, and
// remembers a failed write until close reports it. open takes no lock and must come before writing
// is shared.
Json bytesText(std::string_view text) {
    std::string utf8;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // The top two bits go into the lead byte and the low six into the next: 0xE9 becomes
            // 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | byte >> 6);
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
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

void EventLog::write(long long ms, const char *event, const Json &fields) {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) {
        return;
    }
    Json line = {{"t", ms}, {"event", event}};
    line.update(fields);
    // ASCII only: what is not becomes \uXXXX.
    const std::string text = line.dump(-1, ' ', true) + "\n";
    const int written = std::fputs(text.c_str(), file_);
    // failed_ comes last so that an earlier failure does not skip the flush.
    failed_ = written < 0 || std::fflush(file_) != 0 || failed_;
}

} // namespace boardsim
