// SPDX-License-Identifier: MIT
// The displays open in the process and the handles on them. One display
// (a bus node and a kind of expander) has one Display, one copy, whatever number
// of handles are open on it; its descriptor closes with its last handle and
// the last call still running on it.
//
// The table has a lock of its own, held only while a handle is looked up
// or changed, never across a display's I/O; each Display has its own lock
// for that. Opens are serialised by a third, so that two threads opening
// one display get one Display.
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

    // Held by an Init from its first look at the table to its last.
    std::mutex &openMutex() { return opening_; }
    // A free handle, or -1.
    int freeHandle() const;
    // The Display open on this bus node with this kind of expander, if any.
    std::shared_ptr<Display> find(const BusNode &node, ExpanderKind kind) const;
    void assign(int handle, std::shared_ptr<Display> display);
    // nullptr for an unknown handle.
    std::shared_ptr<Display> get(int handle) const;
    // false for an unknown handle.
    bool release(int handle);

private:
    std::mutex opening_;
    mutable std::mutex mutex_;
    std::array<std::shared_ptr<Display>, kMaxHandles> handles_;
};

DisplayHandles &displayHandles();

} // namespace periph
