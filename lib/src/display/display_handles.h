// SPDX-License-Identifier: MIT
// The displays open in the process and the handles on them. One display
// (a bus node and an address) has one Display, one copy, whatever number
// of handles are open on it; its descriptor closes with its last handle and
// the last call still running on it. Each handle says how its text is
// taken: translated for the character ROM, or as bytes.
//
// A handle is its slot in the table plus kMaxHandles times the slot's
// generation, which moves on at every release: a handle kept after its
// release is unknown, never the next display opened in its slot.
//
// The table has a lock of its own, held only while a handle is looked up
// or changed, never across a display's I/O; each Display has its own lock
// for that. Opens on one bus node are serialised by a lock of that node's,
// so that two threads opening one display get one Display, while opens on
// other buses go on.
#pragma once

#include <sys/types.h>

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

    // Takes a free slot for an open under way (it stays unknown to the
    // other calls until assigned), or -1.
    int reserve();
    void unreserve(int slot);
    // The lock an open holds on this bus node from its first look for the
    // display to its handle's assignment.
    std::shared_ptr<std::mutex> openingLock(const BusNode &node);
    // The Display this process opened on this bus node at the first of
    // `addresses` that has one, if any.
    std::shared_ptr<Display> find(const BusNode &node, std::span<const std::uint16_t> addresses) const;
    // The open's display in its slot; returns the handle on it.
    int assign(int slot, std::shared_ptr<Display> display, bool raw);
    // nullptr for an unknown handle; `raw` tells how its text is taken.
    std::shared_ptr<Display> get(int handle, bool &raw) const;
    std::shared_ptr<Display> get(int handle) const {
        bool raw = false;
        return get(handle, raw);
    }
    // false for an unknown handle.
    bool release(int handle);

private:
    mutable std::mutex mutex_;
    struct Entry {
        std::shared_ptr<Display> display;
        pid_t openedBy = 0; // the process whose open it was
        bool raw = false;
        bool reserved = false;
        int generation = 0;
    };
    // The entry a handle names, if it is open (call with mutex_ held).
    const Entry *entryOf(int handle) const;
    std::array<Entry, kMaxHandles> handles_;
    // One lock per bus node while displays on it are being opened, so that
    // two opens of the same display never run at once. Each open holds a
    // handle slot meanwhile, so kMaxHandles entries are always enough.
    struct NodeLock {
        BusNode node;
        std::weak_ptr<std::mutex> lock;
    };
    std::array<NodeLock, kMaxHandles> nodeLocks_;
};

DisplayHandles &displayHandles();

} // namespace periph
