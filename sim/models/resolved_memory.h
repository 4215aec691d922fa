// SPDX-License-Identifier: MIT
// Client memory resolved in a umockdev request handler.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace periphsim {

// Client memory that a handler resolved (umockdev hands each piece out with
// a reference of its own): released when the handler is done with it.
class ResolvedMemory {
public:
    ResolvedMemory() = default;
    ~ResolvedMemory();
    ResolvedMemory(const ResolvedMemory &) = delete;
    ResolvedMemory &operator=(const ResolvedMemory &) = delete;
    ResolvedMemory(ResolvedMemory &&other) noexcept : held_(std::move(other.held_)) { other.held_.clear(); }
    // The `length` bytes the pointer at `offset` in `parent` points to; nullptr for a bad address.
    UMockdevIoctlData *resolve(UMockdevIoctlData *parent, std::size_t offset, std::size_t length);

private:
    std::vector<UMockdevIoctlData *> held_;
};

} // namespace periphsim
