// SPDX-License-Identifier: MIT
// The replacement operators live in a file of their own: inlined into a
// caller, g++ would pair the new and the free as mismatched.
#include "heap_allocations.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t allocations = 0;
}

std::size_t heapAllocationsOnThisThread() { return allocations; }

void *operator new(std::size_t size) {
    ++allocations;
    if (void *memory = std::malloc(size != 0 ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }
