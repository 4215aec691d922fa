// SPDX-License-Identifier: MIT
#include "display/display_handles.h"

namespace periph {

int DisplayHandles::freeHandle() const {
    std::lock_guard lock(mutex_);
    for (int handle = 0; handle < kMaxHandles; ++handle) {
        if (!handles_[static_cast<std::size_t>(handle)].display) {
            return handle;
        }
    }
    return -1;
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
    handles_[static_cast<std::size_t>(handle)] = {std::move(display), raw};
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
