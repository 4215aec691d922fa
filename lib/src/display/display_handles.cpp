// SPDX-License-Identifier: MIT
#include "display/display_handles.h"

#include <unistd.h>

#include <climits>

namespace periph {

namespace {

// Generations wrap before a handle would pass INT_MAX.
constexpr int kGenerations = INT_MAX / DisplayHandles::kMaxHandles;

} // namespace

// Marks the slot taken while its display is still null, so a second open can't get it and entryOf
// still refuses its handle; the result is a slot index, which assign turns into a handle.
int DisplayHandles::reserve() {
    std::lock_guard lock(mutex_);
    for (int slot = 0; slot < kMaxHandles; ++slot) {
        Entry &entry = handles_[static_cast<std::size_t>(slot)];
        if (!entry.display && !entry.reserved) {
            entry.reserved = true;
            return slot;
        }
    }
    return -1;
}

void DisplayHandles::unreserve(int slot) {
    std::lock_guard lock(mutex_);
    handles_[static_cast<std::size_t>(slot)].reserved = false;
}

const DisplayHandles::Entry *DisplayHandles::entryOf(int handle) const {
    // A negative handle would give a negative remainder, and so an index outside the array.
    if (handle < 0) {
        return nullptr;
    }
    const Entry &entry = handles_[static_cast<std::size_t>(handle % kMaxHandles)];
    // Handle 19 is slot 3 (19 % 8) in generation 2 (19 / 8); once released, the slot is in
    // generation 3 and its next handle is 27.
    return entry.display && entry.generation == handle / kMaxHandles ? &entry : nullptr;
}

std::shared_ptr<std::mutex> DisplayHandles::openingLock(const BusNode &node) {
    std::lock_guard lock(mutex_);
    NodeLock *unused = nullptr;
    for (NodeLock &held : nodeLocks_) {
        // A lock that no open holds any more has expired, which frees its entry; the scan still
        // goes on past a free one, as this node's live lock may come later.
        if (std::shared_ptr<std::mutex> live = held.lock.lock()) {
            if (held.node == node) {
                return live;
            }
        } else if (unused == nullptr) {
            unused = &held;
        }
    }
    auto fresh = std::make_shared<std::mutex>();
    // Every open under way holds a handle and at most one lock: a slot is free.
    *unused = {node, fresh};
    // The table keeps only a weak pointer, so the caller's copy is what keeps the mutex alive.
    return fresh;
}

std::shared_ptr<Display> DisplayHandles::find(const BusNode &node, std::span<const std::uint16_t> addresses) const {
    std::lock_guard lock(mutex_);
    for (const std::uint16_t address : addresses) {
        for (const Entry &entry : handles_) {
            // An open display's address is fixed once its expander answered.
            // A forked child's inherited displays are its parent's opens: the
            // child's own competes for the display (and its handles on them
            // work on).
            if (entry.display && entry.openedBy == ::getpid() && entry.display->busNode() == node &&
                entry.display->address() == address) {
                return entry.display;
            }
        }
    }
    return nullptr;
}

int DisplayHandles::assign(int slot, std::shared_ptr<Display> display, bool raw) {
    std::lock_guard lock(mutex_);
    Entry &entry = handles_[static_cast<std::size_t>(slot)];
    entry.display = std::move(display);
    entry.openedBy = ::getpid();
    entry.raw = raw;
    entry.reserved = false;
    return entry.generation * kMaxHandles + slot;
}

std::shared_ptr<Display> DisplayHandles::get(int handle, bool &raw) const {
    std::lock_guard lock(mutex_);
    const Entry *entry = entryOf(handle);
    if (entry == nullptr) {
        return nullptr;
    }
    raw = entry->raw;
    return entry->display;
}

bool DisplayHandles::release(int handle) {
    // Locals are destroyed in reverse order, so this must stay declared before the guard for the
    // mutex to be freed first.
    std::shared_ptr<Display> released; // closed outside the lock
    std::lock_guard lock(mutex_);
    if (entryOf(handle) == nullptr) {
        return false;
    }
    Entry &entry = handles_[static_cast<std::size_t>(handle % kMaxHandles)];
    released.swap(entry.display);
    entry.generation = (entry.generation + 1) % kGenerations;
    return true;
}

DisplayHandles &displayHandles() {
    static DisplayHandles handles;
    return handles;
}

} // namespace periph
