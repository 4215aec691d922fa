// SPDX-License-Identifier: MIT
#include "display_handles.h"

namespace periph {

// Keeps the process-wide table in which several handles may share one Display through shared_ptr.
// Each method locks the table only for its own call, so an open holds openMutex() across the
// lookup and assign(); otherwise a slot seen free could be taken before it is filled.
int DisplayHandles::freeHandle() const {
    std::lock_guard lock(mutex_);
    for (int handle = 0; handle < kMaxHandles; ++handle) {
        if (!handles_[static_cast<std::size_t>(handle)]) {
            return handle;
        }
    }
    return -1;
}

std::shared_ptr<Display> DisplayHandles::find(const BusNode &node, ExpanderKind kind) const {
    std::lock_guard lock(mutex_);
    for (const auto &display : handles_) {
        if (display && display->busNode() == node && display->kind() == kind) {
            return display;
        }
    }
    return nullptr;
}

// `handle` must be 0 to 7: a -1 from freeHandle() has to be caught before the call.
void DisplayHandles::assign(int handle, std::shared_ptr<Display> display) {
    std::lock_guard lock(mutex_);
    handles_[static_cast<std::size_t>(handle)] = std::move(display);
}

std::shared_ptr<Display> DisplayHandles::get(int handle) const {
    if (handle < 0 || handle >= kMaxHandles) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    return handles_[static_cast<std::size_t>(handle)];
}

bool DisplayHandles::release(int handle) {
    if (handle < 0 || handle >= kMaxHandles) {
        return false;
    }
    std::shared_ptr<Display> released; // closed outside the lock
    std::lock_guard lock(mutex_);
    // Locals are destroyed in reverse order, so the lock is freed before `released` drops what may
    // be the last reference.
    released.swap(handles_[static_cast<std::size_t>(handle)]);
    return released != nullptr;
}

DisplayHandles &displayHandles() {
    static DisplayHandles handles;
    return handles;
}

} // namespace periph
