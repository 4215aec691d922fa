// SPDX-License-Identifier: MIT
// Marks the functions of the public C API; everything else stays hidden.
#pragma once

#define PERIPH_API extern "C" __attribute__((visibility("default")))
