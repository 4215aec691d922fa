// SPDX-License-Identifier: MIT
// Counts operator new per thread (heap_allocations.cpp replaces it for the
// whole test program), so a test can tell that a path takes nothing from
// the heap.
#pragma once

#include <cstddef>

std::size_t heapAllocationsOnThisThread();
