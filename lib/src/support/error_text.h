// SPDX-License-Identifier: MIT
// The system's text for an error number, without touching errno or any
// shared buffer (messages quoting a system error end in "%s(%d)").
#pragma once

namespace periph {

class ErrorText {
public:
    explicit ErrorText(int errorNumber);
    const char *c_str() const { return text_; }

private:
    char buffer_[128];
    const char *text_;
};

} // namespace periph
