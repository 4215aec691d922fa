// SPDX-License-Identifier: MIT
#include "support/this_process.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace periph {
namespace {

std::atomic<pid_t> cached{0};

void forked() { cached.store(::getpid(), std::memory_order_relaxed); }

} // namespace

pid_t thisProcess() {
    static const bool watched = [] {
        forked();
        return pthread_atfork(nullptr, nullptr, forked) == 0;
    }();
    // Without the handler (no memory for it) every call asks the system.
    return watched ? cached.load(std::memory_order_relaxed) : ::getpid();
}

} // namespace periph
