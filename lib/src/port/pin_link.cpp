// SPDX-License-Identifier: MIT
#include "port/pin_link.h"

#include "port/transport.h"
#include "port/hd44780_timing.h"

namespace periph {
namespace {

namespace lcd = hd44780;
constexpr std::uint8_t kBusyBit = 0x08; // D7 in the first nibble of a status read

void setAddressIn(PortStream &stream, std::uint8_t address) {
    if ((address & 0x0F) == 0x02) {
        stream.command(static_cast<std::uint8_t>(lcd::kSetDdramAddress | (address - 1)));
        stream.command(lcd::kCursorRight);
        return;
    }
    stream.command(static_cast<std::uint8_t>(lcd::kSetDdramAddress | address));
}

} // namespace

void PinLink::setAddress(std::uint8_t address) { setAddressIn(stream_, address); }

std::uint8_t PinLink::idleLevel() {
    PortStream idle(wiring_, state_);
    idle.idle();
    return idle.bytes()[0];
}

Status PinLink::flush(Step step, std::optional<std::uint8_t> counter) {
    if (stream_.empty()) {
        return Status::done();
    }
    const bool endRs = state_.rs; // the RS the stream leaves
    int error = port_.writePort(stream_.bytes());
    if (error != 0 && step == Step::Initialisation) {
        // A stream of the function-set sequence means the state the ones
        // before it left, which the mending would change.
        port_.letEnableFall(wiring_.e);
        stream_.reset();
        state_.rsKnown = false;
        return Status::failure(error, step);
    }
    for (int attempt = 1; error != 0 && attempt < kTransferAttempts; ++attempt) {
        error = recoverFromCut(counter, stream_.startRs());
        if (error == 0) {
            error = port_.writePort(stream_.bytes());
        }
    }
    state_.rs = endRs;
    stream_.reset();
    if (error != 0) {
        state_.rsKnown = false;
        return Status::failure(error, step);
    }
    return Status::done();
}

int PinLink::recoverFromCut(std::optional<std::uint8_t> counter, bool rs) {
    state_.rsKnown = false;
    if (const int error = port_.letEnableFall(wiring_.e)) {
        return error;
    }
    // E falling may have latched the second half of a clear or a return home.
    clock_.sleep(lcd::kClearHomeTime);
    // The waits of an initialisation: the stream cut short may have been
    // one, of a controller just powered. The first also covers a return
    // home that its nibble may have completed.
    PortStream first(wiring_, state_);
    first.nibble(lcd::kFunctionSet8Bit, false);
    if (const int error = port_.writePort(first.bytes())) {
        return error;
    }
    clock_.sleep(lcd::kAfterFirstFunctionSet);
    PortStream second(wiring_, state_);
    second.nibble(lcd::kFunctionSet8Bit, false);
    if (const int error = port_.writePort(second.bytes())) {
        return error;
    }
    clock_.sleep(lcd::kAfterSecondFunctionSet);
    PortStream rest(wiring_, state_);
    rest.nibble(lcd::kFunctionSet8Bit, false);
    rest.nibble(lcd::kFunctionSet4Bit, false);
    rest.command(functionSet());
    if (counter) {
        setAddressIn(rest, *counter);
    }
    rest.settle(rs);
    return port_.writePort(rest.bytes());
}

Status PinLink::functionSets(bool longPowered) {
    stream_.nibble(lcd::kFunctionSet8Bit, false);
    if (const Status status = flush(Step::Initialisation, std::nullopt); status.failed()) {
        return status;
    }
    clock_.sleep(longPowered ? lcd::kClearHomeTime : lcd::kAfterFirstFunctionSet);
    stream_.nibble(lcd::kFunctionSet8Bit, false);
    if (!longPowered) {
        if (const Status status = flush(Step::Initialisation, std::nullopt); status.failed()) {
            return status;
        }
        clock_.sleep(lcd::kAfterSecondFunctionSet);
    }
    stream_.nibble(lcd::kFunctionSet8Bit, false);
    stream_.nibble(lcd::kFunctionSet4Bit, false);
    stream_.command(functionSet());
    return Status::done();
}

Status PinLink::readCycle(bool data, std::optional<std::uint8_t> counter, std::uint8_t &nibble) {
    if (data) {
        stream_.beginDataRead();
    } else {
        stream_.beginStatusRead();
    }
    if (const Status status = flush(Step::ReadBack, counter); status.failed()) {
        return status;
    }
    std::uint8_t pins = 0;
    if (const Status status = attempt([&] { return port_.readPins(pins); }, Step::ReadBack); status.failed()) {
        return status;
    }
    nibble = wiring_.nibbleOf(pins);
    return Status::done();
}

Status PinLink::readCycles(bool data, std::optional<std::uint8_t> counter, std::uint8_t &high, std::uint8_t &low) {
    // Each write and each read is repeated on its own: a failed read
    // changes nothing, and a failed write was not applied, so a repeat
    // never clocks an extra nibble.
    for (std::uint8_t *nibble : {&high, &low}) {
        if (const Status status = readCycle(data, counter, *nibble); status.failed()) {
            return status;
        }
    }
    stream_.endRead();
    return flush(Step::ReadBack, counter);
}

Status PinLink::readBusy(std::optional<std::uint8_t> counter, bool thenInitialised, bool &busy) {
    std::uint8_t high = 0, low = 0;
    if (thenInitialised) {
        if (const Status status = readCycle(false, counter, high); status.failed()) {
            return status;
        }
        busy = (high & kBusyBit) != 0;
        stream_.endRead();
        if (!busy) {
            // The end of the read goes with the first function set, which
            // follows at once: one transfer fewer.
            return Status::done();
        }
        return flush(Step::ReadBack, counter); // E low while the reset lasts
    }
    const Status status = readCycles(false, counter, high, low);
    busy = ((high | low) & kBusyBit) != 0;
    return status;
}

Status PinLink::readCounter(std::optional<std::uint8_t> counter, std::uint8_t &value) {
    std::uint8_t high = 0, low = 0;
    const Status status = readCycles(false, counter, high, low);
    // The busy flag is left out: a controller still executing has its
    // counter already moved.
    value = static_cast<std::uint8_t>((high & 0x07) << 4 | low);
    return status;
}

Status PinLink::readData(std::uint8_t &value) {
    std::uint8_t high = 0, low = 0;
    const Status status = readCycles(true, std::nullopt, high, low);
    value = static_cast<std::uint8_t>(high << 4 | low);
    return status;
}

} // namespace periph
