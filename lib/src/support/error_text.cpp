// SPDX-License-Identifier: MIT
#include "support/error_text.h"

#include <cstring>

namespace periph {

// The GNU strerror_r returns either buffer_ or a static string.
ErrorText::ErrorText(int errorNumber) : text_(strerror_r(errorNumber, buffer_, sizeof buffer_)) {}

} // namespace periph
