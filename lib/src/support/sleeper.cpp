// SPDX-License-Identifier: MIT
#include "support/sleeper.h"

#include <cerrno>
#include <ctime>

namespace periph {

// Turns the duration into an absolute monotonic deadline and sleeps again after each signal until
// it passes.
void sleepAtLeast(std::chrono::microseconds duration) {
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long nanoseconds = deadline.tv_nsec + duration.count() * 1000LL;
    // 999,999,000 ns plus 2 µs is 1,000,001,000: one second carries, 1,000 ns stay.
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1'000'000'000LL);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000LL);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

} // namespace periph
