// SPDX-License-Identifier: MIT
#include "resolved_memory.h"

#include <umockdev.h>

namespace periphsim {

// Holds the reference to each piece that resolve() obtains and drops them all at destruction, so a
// returned pointer must not outlive this object.
ResolvedMemory::~ResolvedMemory() {
    for (UMockdevIoctlData *data : held_) {
        g_object_unref(data);
    }
}

UMockdevIoctlData *ResolvedMemory::resolve(UMockdevIoctlData *parent, std::size_t offset, std::size_t length) {
    GError *error = nullptr;
    UMockdevIoctlData *data = umockdev_ioctl_data_resolve(parent, offset, length, &error);
    if (data == nullptr) {
        // The caller sees only null and picks the errno itself.
        g_clear_error(&error);
        return nullptr;
    }
    held_.push_back(data);
    return data;
}

} // namespace periphsim
