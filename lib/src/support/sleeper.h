// SPDX-License-Identifier: MIT
// The one way the library waits: to an absolute deadline, so a signal does
// not shorten a controller delay.
#pragma once

#include <chrono>

namespace periph {

void sleepAtLeast(std::chrono::microseconds duration);

} // namespace periph
