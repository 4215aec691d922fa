// SPDX-License-Identifier: MIT
// What the sensor driver's model was asked, in order, recorded through its
// request callback.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "sensor_driver_model.h"

// Appends the text of each request to a list under a mutex, from which a test takes a copy or
// which it empties between steps.
class SensorRequests {
public:
    explicit SensorRequests(periphsim::SensorDriverModel &driver) : driver_(driver) {
        driver_.onRequest([this](const std::string &request) {
            std::lock_guard lock(mutex_);
            seen_.push_back(request);
        });
    }
    // The callback captured this object's address, so the driver, which must outlive it, is handed
    // an empty one before the members go.
    ~SensorRequests() { driver_.onRequest({}); }
    // A copy's destructor would also reset the driver's callback, while the original still counts
    // on it.
    SensorRequests(const SensorRequests &) = delete;
    SensorRequests &operator=(const SensorRequests &) = delete;

    std::vector<std::string> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    void forget() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

private:
    periphsim::SensorDriverModel &driver_;
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};
