// SPDX-License-Identifier: MIT
#include "handler_gate.h"

namespace periphsim {

HandlerGate *HandlerGate::attach(UMockdevIoctlBase *handler, void *owner) {
    auto *gate = new HandlerGate(owner);
    gate->handOver(); // everything the owner made so far comes with it
    // Freed with the handler, which may be on the worker thread.
    g_object_set_data_full(G_OBJECT(handler), "periph-handler-gate", gate, [](gpointer data) {
        static_cast<HandlerGate *>(data)->handedOver();
        delete static_cast<HandlerGate *>(data);
    });
    return gate;
}

void HandlerGate::close() {
    {
        std::lock_guard lock(mutex_);
        owner_ = nullptr;
    }
    handOver(); // to the thread that frees the gate
}

} // namespace periphsim
