// SPDX-License-Identifier: MIT
// This process's id without a system call (glibc does not keep it): the
// calls that drive a display ask for it each time.
#pragma once

#include <sys/types.h>

namespace periph {

pid_t thisProcess();

} // namespace periph
