// SPDX-License-Identifier: MIT
#include "display_handles.h"

namespace periph {

int DisplayHandles::freeHandle() const {
    for (int handle = 0; handle < kMaxHandles; ++handle) {
        if (!handles_[static_cast<std::size_t>(handle)]) {
            return handle;
        }
    }
    return -1;
}

std::shared_ptr<Display> DisplayHandles::find(int busNumber, ExpanderKind kind) const {
    for (const auto &display : handles_) {
        if (display && display->busNumber() == busNumber && display->kind() == kind) {
            return display;
        }
    }
    return nullptr;
}

void DisplayHandles::assign(int handle, std::shared_ptr<Display> display) {
    handles_[static_cast<std::size_t>(handle)] = std::move(display);
}

Display *DisplayHandles::get(int handle) const {
    if (handle < 0 || handle >= kMaxHandles) {
        return nullptr;
    }
    return handles_[static_cast<std::size_t>(handle)].get();
}

void DisplayHandles::release(int handle) { handles_[static_cast<std::size_t>(handle)].reset(); }

DisplayHandles &displayHandles() {
    static DisplayHandles handles;
    return handles;
}

} // namespace periph
