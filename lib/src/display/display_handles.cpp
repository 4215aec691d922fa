// SPDX-License-Identifier: MIT
#include "display/display_handles.h"

namespace periph {

int DisplayHandles::reserve() {
    std::lock_guard lock(mutex_);
    for (int handle = 0; handle < kMaxHandles; ++handle) {
        Entry &entry = handles_[static_cast<std::size_t>(handle)];
        if (!entry.display && !entry.reserved) {
            entry.reserved = true;
            return handle;
        }
    }
    return -1;
}

void DisplayHandles::unreserve(int handle) {
    std::lock_guard lock(mutex_);
    handles_[static_cast<std::size_t>(handle)].reserved = false;
}

std::shared_ptr<std::mutex> DisplayHandles::openingLock(const BusNode &node) {
    std::lock_guard lock(mutex_);
    NodeLock *unused = nullptr;
    for (NodeLock &held : nodeLocks_) {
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
    return fresh;
}

std::shared_ptr<Display> DisplayHandles::find(const BusNode &node, std::span<const std::uint16_t> addresses) const {
    std::lock_guard lock(mutex_);
    for (const std::uint16_t address : addresses) {
        for (const Entry &entry : handles_) {
            // An open display's address is fixed once its expander answered.
            if (entry.display && entry.display->busNode() == node && entry.display->address() == address) {
                return entry.display;
            }
        }
    }
    return nullptr;
}

void DisplayHandles::assign(int handle, std::shared_ptr<Display> display, bool raw) {
    std::lock_guard lock(mutex_);
    handles_[static_cast<std::size_t>(handle)] = {std::move(display), raw, false};
}

std::shared_ptr<Display> DisplayHandles::get(int handle, bool &raw) const {
    if (handle < 0 || handle >= kMaxHandles) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    const Entry &entry = handles_[static_cast<std::size_t>(handle)];
    raw = entry.raw;
    return entry.display;
}

bool DisplayHandles::release(int handle) {
    if (handle < 0 || handle >= kMaxHandles) {
        return false;
    }
    std::shared_ptr<Display> released; // closed outside the lock
    std::lock_guard lock(mutex_);
    released.swap(handles_[static_cast<std::size_t>(handle)].display);
    return released != nullptr;
}

DisplayHandles &displayHandles() {
    static DisplayHandles handles;
    return handles;
}

} // namespace periph
