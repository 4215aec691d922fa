// SPDX-License-Identifier: MIT
// The displays open in the process and the handles on them. One display
// (a bus and a kind of expander) has one Display, one copy, whatever number
// of handles are open on it; its descriptor closes with its last handle.
#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "display.h"

namespace periph {

class DisplayHandles {
public:
    // Handles in all, over every display (periph.h says so).
    static constexpr int kMaxHandles = 8;

    std::mutex &mutex() { return mutex_; }
    // A free handle, or -1.
    int freeHandle() const;
    // The Display open on this bus with this kind of expander, if any.
    std::shared_ptr<Display> find(int busNumber, ExpanderKind kind) const;
    void assign(int handle, std::shared_ptr<Display> display);
    // nullptr for an unknown handle.
    Display *get(int handle) const;
    void release(int handle);

private:
    std::mutex mutex_;
    std::array<std::shared_ptr<Display>, kMaxHandles> handles_;
};

DisplayHandles &displayHandles();

} // namespace periph
