// SPDX-License-Identifier: MIT
#include "transfer_pacer.h"

#include <umockdev.h>

#include <atomic>
#include <utility>

namespace periphsim {

struct TransferPacer::Held {
    UMockdevIoctlClient *client; // a reference of its own
    glong result;
    int error;
    ResolvedMemory memory;
    TimePoint due;
    GMainContext *worker; // where umockdev serves the client; a reference of its own
    // Set by the pacer's thread once it is done with the reply, read by the
    // worker before it sends it: the order GLib's hand-over gives, made
    // visible to ThreadSanitizer, which does not see inside GLib.
    std::atomic<bool> handedOver{false};
    ~Held() {
        g_object_unref(client);
        g_main_context_unref(worker);
    }
};

TransferPacer::TransferPacer() : thread_([this] { run(); }) {}

TransferPacer::~TransferPacer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void TransferPacer::reply(UMockdevIoctlClient *client, glong result, int error, ResolvedMemory &&memory,
                          TimePoint due) {
    if (due <= std::chrono::steady_clock::now()) {
        umockdev_ioctl_client_complete(client, result, error);
        return; // the memory is released after the reply
    }
    // The context of the source being dispatched is the worker's.
    GSource *current = g_main_current_source();
    GMainContext *worker = current != nullptr ? g_source_get_context(current) : g_main_context_get_thread_default();
    worker = g_main_context_ref(worker != nullptr ? worker : g_main_context_default());
    std::unique_ptr<Held> held(
        new Held{static_cast<UMockdevIoctlClient *>(g_object_ref(client)), result, error, std::move(memory), due, worker});
    {
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(held));
    }
    wake_.notify_one();
}

gboolean TransferPacer::send(gpointer held) {
    const Held &reply = *static_cast<Held *>(held);
    (void)reply.handedOver.load(std::memory_order_acquire);
    umockdev_ioctl_client_complete(reply.client, reply.result, reply.error);
    return G_SOURCE_REMOVE;
}

void TransferPacer::release(gpointer held) {
    (void)static_cast<Held *>(held)->handedOver.load(std::memory_order_acquire);
    delete static_cast<Held *>(held);
}

void TransferPacer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !held_.empty(); });
        if (held_.empty()) {
            return; // stopping, and nothing held
        }
        std::unique_ptr<Held> next = std::move(held_.front());
        held_.pop_front();
        lock.unlock();
        std::this_thread::sleep_until(next->due);
        GMainContext *worker = next->worker;
        next->handedOver.store(true, std::memory_order_release);
        g_main_context_invoke_full(worker, G_PRIORITY_HIGH, send, next.release(), release);
        lock.lock();
    }
}

} // namespace periphsim
