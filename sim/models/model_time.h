// SPDX-License-Identifier: MIT
// Time and protocol-violation reporting shared by the device models.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace periphsim {

// Model time in microseconds since the bus was created.
using Micros = std::int64_t;

struct Violation {
    Micros at;
    std::string device;
    std::string what;
    // A datasheet margin that the common parts do not need (their glass is
    // right all the same), not a fault that makes wrong glass.
    bool margin = false;
};

// Collects what the models flag; shared by every model on a board.
class ViolationLog {
public:
    void flag(Micros at, const std::string &device, std::string what, bool margin = false) {
        std::lock_guard lock(mutex_);
        violations_.push_back({at, device, std::move(what), margin});
    }
    std::vector<Violation> all() const {
        std::lock_guard lock(mutex_);
        return violations_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return violations_.size();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        violations_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Violation> violations_;
};

} // namespace periphsim
