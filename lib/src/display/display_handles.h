// SPDX-License-Identifier: MIT
// The displays open in the process and the handles on them. One display
// (a bus node and an address) has one Display, one copy, whatever number
// of handles are open on it; its descriptor closes with its last handle and
// the last call still running on it. Each handle says how its text is
// taken: translated for the character ROM, or as bytes.
//
// The table has a lock of its own, held only while a handle is looked up
// or changed, never across a display's I/O; each Display has its own lock
// for that. Opens are serialised by a third, so that two threads opening
// one display get one Display.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <span>

#include "display/display.h"

namespace periph {

class DisplayHandles {
public:
    // Handles in all, over every display (periph.h says so).
    static constexpr int kMaxHandles = 8;

    // Held by an Init from its first look at the table to its last.
    std::mutex &openMutex() { return opening_; }
    // A free handle, or -1.
    int freeHandle() const;
    // The Display open on this bus node at the first of `addresses` that
    // has one, if any.
    std::shared_ptr<Display> find(const BusNode &node, std::span<const std::uint16_t> addresses) const;
    void assign(int handle, std::shared_ptr<Display> display, bool raw);
    // nullptr for an unknown handle; `raw` tells how its text is taken.
    std::shared_ptr<Display> get(int handle, bool &raw) const;
    std::shared_ptr<Display> get(int handle) const {
        bool raw = false;
        return get(handle, raw);
    }
    // false for an unknown handle.
    bool release(int handle);

private:
    std::mutex opening_;
    mutable std::mutex mutex_;
    struct Entry {
        std::shared_ptr<Display> display;
        bool raw = false;
    };
    std::array<Entry, kMaxHandles> handles_;
};

DisplayHandles &displayHandles();

} // namespace periph
