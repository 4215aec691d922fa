// SPDX-License-Identifier: MIT
// The way umockdev's worker thread reaches a device model. The thread may
// be serving a request at the moment the model goes away: the model closes
// the gate first, which waits for a request in progress, and requests that
// come later find the gate closed and fail with ENODEV, as on a device
// that was removed. The gate itself lives as long as the handler object.
#pragma once

#include <cerrno>
#include <mutex>

#include <umockdev.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace periphsim {

class HandlerGate {
public:
    // A gate to `owner` on `handler`, freed with the handler.
    static HandlerGate *attach(UMockdevIoctlBase *handler, void *owner);

    // Runs serve(owner) unless the gate is closed.
    template <typename Owner, typename Serve> gboolean pass(UMockdevIoctlClient *client, Serve serve) {
        handedOver();
        std::lock_guard lock(mutex_);
        if (owner_ == nullptr) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        return serve(*static_cast<Owner *>(owner_));
    }
    // Waits for the request being served, if any; none is served after.
    void close();

private:
    explicit HandlerGate(void *owner) : owner_(owner) {}

    // The owner and the gate are handed to umockdev's worker thread through
    // GLib's own locks, which ThreadSanitizer cannot see: say so to it.
    void handOver() {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }
    void handedOver() {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
    }

    std::mutex mutex_;
    void *owner_;
};

} // namespace periphsim
