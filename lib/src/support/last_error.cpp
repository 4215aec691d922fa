// SPDX-License-Identifier: MIT
#include "support/last_error.h"

namespace periph {
thread_local constinit char lastErrorRecord[kLastErrorCapacity] = {};

} // namespace periph
