// SPDX-License-Identifier: MIT
#include "port/control_byte_link.h"

#include <algorithm>
#include <cerrno>

#include "port/hd44780.h"
#include "port/transport.h"
#include "support/retry.h"

namespace periph {

void ControlByteLink::gather(bool rs, std::uint8_t value) {
    if (size_ < items_.size()) {
        items_[size_++] = {rs, value};
    }
}

bool ControlByteLink::roomForRun() const {
    // An address, perhaps two instructions, and the run's characters.
    return items_.size() - size_ >= 2 + PortStream::kRunCells;
}

std::size_t ControlByteLink::frame(std::size_t first, std::size_t end,
                                   std::array<std::uint8_t, 2 * kCapacity + 1> &out) const {
    std::size_t data = first;
    while (data < end && !items_[data].rs) {
        ++data;
    }
    std::size_t size = 0;
    if (data == end) {
        // Instructions alone: one stream of them.
        out[size++] = 0x00;
        for (std::size_t i = first; i < end; ++i) {
            out[size++] = items_[i].value;
        }
        return size;
    }
    for (std::size_t i = first; i < data; ++i) {
        out[size++] = kContinues;
        out[size++] = items_[i].value;
    }
    out[size++] = kData;
    for (std::size_t i = data; i < end; ++i) {
        out[size++] = items_[i].value;
    }
    return size;
}

Status ControlByteLink::flush(Step step, std::optional<std::uint8_t> counter) {
    std::array<std::uint8_t, 2 * kCapacity + 1> bytes{};
    Status status = Status::done();
    std::size_t first = 0;
    while (first < size_ && !status.failed()) {
        // A run: instructions, then data up to the next instruction. Where
        // more than two instructions lead, all but the last (which sets
        // where the data lands) go out on their own: in a stream each costs
        // a byte, before data two.
        std::size_t data = first;
        while (data < size_ && !items_[data].rs) {
            ++data;
        }
        std::size_t end = data;
        while (end < size_ && items_[end].rs) {
            ++end;
        }
        if (data - first > 2 && end > data) {
            end = data - 1;
        }
        const std::size_t length = frame(first, end, bytes);
        const auto transfer = [&] { return bus_.write(address_, std::span(bytes).first(length)); };
        // What sets the controller up goes out once: its sequence is begun
        // again by whoever brings the display into step.
        if (step == Step::Initialisation) {
            if (const int error = transfer()) {
                status = Status::failure(error, step);
            }
        } else if (first == 0 && items_[0].rs && counter) {
            // Data where the counter was: a transfer cut short moved it on.
            std::array<std::uint8_t, 2 * kCapacity + 3> placed{kContinues,
                                                             static_cast<std::uint8_t>(0x80 | *counter)};
            std::copy_n(bytes.begin(), length, placed.begin() + 2);
            int error = transfer();
            for (int attempt = 1; error != 0 && attempt < kTransferAttempts; ++attempt) {
                error = bus_.write(address_, std::span(placed).first(length + 2));
            }
            status = error != 0 ? Status::failure(error, step) : Status::done();
        } else {
            status = attempt(transfer, step);
        }
        first = end;
    }
    size_ = 0;
    return status;
}

Status ControlByteLink::functionSets(bool) {
    command(functionSet_);
    return Status::done();
}

Status ControlByteLink::readBusy(std::optional<std::uint8_t>, bool, bool &busy) {
    busy = false;
    return Status::failure(EOPNOTSUPP, Step::ReadBack);
}

Status ControlByteLink::readCounter(std::optional<std::uint8_t>, std::uint8_t &value) {
    value = 0;
    return Status::failure(EOPNOTSUPP, Step::ReadBack);
}

Status ControlByteLink::readData(std::uint8_t &value) {
    value = 0;
    return Status::failure(EOPNOTSUPP, Step::ReadBack);
}

} // namespace periph
