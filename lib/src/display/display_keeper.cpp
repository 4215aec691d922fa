// SPDX-License-Identifier: MIT
#include "display/display_keeper.h"

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "display/display.h"
#include "display/display_handles.h"

namespace periph {
namespace {

// The least time between two wakes, so that a display whose upkeep keeps
// failing (unplugged) is not tried in a tight loop.
constexpr std::chrono::milliseconds kLeastWait{20};

class Keeper {
public:
    explicit Keeper(Display &display) : display_(display), started_(::getpid()), thread_([this] { run(); }) {}
    ~Keeper() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Keeper(const Keeper &) = delete;
    Keeper &operator=(const Keeper &) = delete;

    bool here() const { return ::getpid() == started_; }

private:
    // Waits first: the call that started it has just done the upkeep due.
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            lock.unlock();
            std::chrono::microseconds wait{};
            {
                std::lock_guard held(display_.mutex());
                wait = display_.untilUpkeep();
            }
            lock.lock();
            if (wake_.wait_for(lock, std::max<std::chrono::microseconds>(wait, kLeastWait), [this] { return stopping_; })) {
                return;
            }
            lock.unlock();
            {
                std::lock_guard held(display_.mutex());
                display_.driveFromThisProcess();
                (void)display_.upkeep(); // a failure is the next call's to report
            }
            lock.lock();
        }
    }

    Display &display_;
    const pid_t started_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_; // last: it runs on the members above
};

// The kept displays and their keepers; one display a handle at most.
struct Kept {
    Display *display = nullptr;
    Keeper *keeper = nullptr; // a forked child's parent's is left alone
};
struct KeptDisplays {
    std::mutex mutex;
    std::array<Kept, DisplayHandles::kMaxHandles> kept{};
};

// Never destroyed: the displays still open at exit go after the statics
// made later than their table, and each asks here as it goes.
KeptDisplays &keptDisplays() {
    static KeptDisplays *const all = new KeptDisplays;
    return *all;
}

void beforeFork() {
    KeptDisplays &all = keptDisplays();
    all.mutex.lock();
    for (const Kept &kept : all.kept) {
        if (kept.display != nullptr) {
            kept.display->mutex().lock();
        }
    }
}

void afterFork() {
    KeptDisplays &all = keptDisplays();
    for (const Kept &kept : all.kept) {
        if (kept.display != nullptr) {
            kept.display->mutex().unlock();
        }
    }
    all.mutex.unlock();
}

// A keeper gone: stopped where it runs, forgotten where it does not.
void stop(Kept &kept) {
    if (kept.keeper != nullptr && kept.keeper->here()) {
        delete kept.keeper;
    }
    kept = {};
}

} // namespace

bool keepDisplay(Display &display, bool on) {
    static const int handlers = pthread_atfork(beforeFork, afterFork, afterFork);
    (void)handlers; // only fails for want of memory, as the thread would
    KeptDisplays &all = keptDisplays();
    std::lock_guard lock(all.mutex);
    const auto entry = std::find_if(all.kept.begin(), all.kept.end(), [&](const Kept &kept) { return kept.display == &display; });
    if (!on) {
        if (entry != all.kept.end()) {
            stop(*entry);
        }
        display.markKept(false);
        return true;
    }
    if (entry != all.kept.end()) {
        return true;
    }
    const auto free = std::find_if(all.kept.begin(), all.kept.end(), [](const Kept &kept) { return kept.display == nullptr; });
    if (free == all.kept.end()) {
        return false;
    }
    try {
        free->keeper = new Keeper(display);
    } catch (const std::system_error &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    free->display = &display;
    display.markKept(true);
    return true;
}

void keepDisplayHere(Display &display) {
    KeptDisplays &all = keptDisplays();
    std::lock_guard lock(all.mutex);
    for (Kept &kept : all.kept) {
        if (kept.display == &display && kept.keeper != nullptr && !kept.keeper->here()) {
            kept.keeper = nullptr; // the parent's
            try {
                kept.keeper = new Keeper(display);
            } catch (const std::system_error &) {
                kept.display = nullptr;
                display.markKept(false);
            } catch (const std::bad_alloc &) {
                kept.display = nullptr;
                display.markKept(false);
            }
        }
    }
}

} // namespace periph
