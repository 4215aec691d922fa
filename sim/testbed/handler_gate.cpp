// SPDX-License-Identifier: MIT
#include "handler_gate.h"

namespace periphsim {

HandlerGate *HandlerGate::attach(UMockdevIoctlBase *handler, void *owner) {
    auto *gate = new HandlerGate(owner);
    g_object_set_data_full(G_OBJECT(handler), "periph-handler-gate", gate,
                           [](gpointer data) { delete static_cast<HandlerGate *>(data); });
    return gate;
}

void HandlerGate::close() {
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
}

} // namespace periphsim
