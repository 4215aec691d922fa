// SPDX-License-Identifier: MIT
// Replies to a bus's transfers held for the transfers' bus time, as the
// board's controller holds its caller, without holding up umockdev's one
// worker thread, which serves every node: each bus holds its replies on a
// thread of its own and hands each back to the worker when it is due. So
// transfers on two buses overlap in time, as they do on the board.
#pragma once

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "resolved_memory.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace periphsim {

class TransferPacer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    TransferPacer();
    // Replies held are sent when due, then the thread ends.
    ~TransferPacer();
    TransferPacer(const TransferPacer &) = delete;
    TransferPacer &operator=(const TransferPacer &) = delete;

    // Called by a request handler on umockdev's worker: completes the
    // request with `result` and `error` at `due` (at once when that has
    // passed), then releases `memory`, which the reply writes back.
    void reply(UMockdevIoctlClient *client, glong result, int error, ResolvedMemory &&memory, TimePoint due);

private:
    struct Held;
    static gboolean send(gpointer held);
    static void release(gpointer held);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Held>> held_; // in the order they are due
    bool stopping_ = false;
    std::thread thread_; // last: it runs on the members above
};

} // namespace periphsim
