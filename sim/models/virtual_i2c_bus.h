// SPDX-License-Identifier: MIT
// A simulated I2C adapter behind /dev/i2c-<n> in a umockdev test bed: it
// answers i2c-dev's ioctls and read/write with the device models on it,
// and keeps bus time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "handler_gate.h"
#include "i2c_device.h"
#include "model_time.h"
#include "resolved_memory.h"
#include "smbus_framing.h"
#include "testbed.h"
#include "transfer_pacer.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace periphsim {

class VirtualI2cBus {
public:
    // `khz`: the bus clock whose byte times are modelled (0: no bus time).
    // `paceRealTime`: hold each transfer for its bus time, as the board does.
    VirtualI2cBus(Testbed &testbed, int number, unsigned khz = 100, bool paceRealTime = false);
    ~VirtualI2cBus();
    VirtualI2cBus(const VirtualI2cBus &) = delete;
    VirtualI2cBus &operator=(const VirtualI2cBus &) = delete;

    void attach(I2cDevice &device);
    // Back to the bus as it was made, its node kept: no devices, no faults,
    // no noise, real time, the transfers and the time counted from 0 again.
    // For runs that follow one another on one bus (a test bed and its node
    // cost more to make than a run).
    void reset();

    // Faults: a device that does not answer (unplugged), power cycles, and
    // a number of transfers to fail with a NACK.
    void setPlugged(std::uint16_t address, bool plugged);
    void powerCycle(std::uint16_t address);
    void failNextTransfers(int count);
    // Corruption of one transfer, as noise on SDA or SCL makes it, in the
    // data bytes it carries to or from the device (address bytes left out),
    // counted from 0 across its messages to that device:
    // - Flip: byte `byte` with the bits of `mask` inverted, acknowledged as
    //   if it were right (a read returns it so to the program);
    // - Drop: written byte `byte` lost, the rest following it;
    // - Cut: a NACK after `byte` bytes, which went out and were taken; the
    //   transfer fails (EREMOTEIO) and nothing after them goes out.
    struct Corruption {
        enum class Kind { Flip, Drop, Cut };
        Kind kind;
        std::size_t byte;
        std::uint8_t mask = 0; // Flip
    };
    // Electrical noise: for `duration` from now, one transfer in `oneIn` to
    // the device at `address` fails with a NACK, or (`corrupts`) has one
    // bit of one of its data bytes flipped, at random (the same sequence
    // each run).
    void addNoise(std::uint16_t address, int oneIn, std::chrono::milliseconds duration, bool corrupts = false);

    // The umockdev round trip between two transfers, which a real bus does
    // not have, would hide a wait the client left out. While calibrating,
    // a client's back-to-back transfers measure the typical round trip;
    // afterwards only the part of a gap beyond the round trip counts as time
    // the client waited. The round trip is the calibration's until the
    // program itself has shown a shorter-than-credible gap: from then on
    // its own shortest gap, since a program that sanitizers or an
    // interpreter slow down has a longer round trip than the calibrating
    // client. Without calibration the whole gap counts.
    void beginCalibration();
    void endCalibration();
    Micros roundTrip() const;

    // Deterministic runs: the model's clock moves only with the bus time of
    // the transfers and with advance(), never with real time, so a client
    // on a clock of its own (one that advances this one as it sleeps) sees
    // the same run every time.
    void useVirtualTime();
    void advance(Micros duration);

    // Faults by transfer index, for sweeps: `fault` comes to the device at
    // `address` just before the bus serves transfer number `index` (every
    // transfer counts, failed ones too, from 0 at the bus's creation).
    enum class Fault { PowerCycle, Unplug };
    void faultBeforeTransfer(std::uint64_t index, Fault fault, std::uint16_t address);
    // Something done to the models behind the bus (noise on a display's E
    // line, say) just before transfer number `index` is served, and undone
    // once it has been: `before` and `after` run with the models locked.
    void aroundTransfer(std::uint64_t index, std::function<void()> before, std::function<void()> after);
    // `corruption` of transfer number `index` (counted as above), when it
    // carries data to or from the device at `address`.
    void corruptTransfer(std::uint64_t index, std::uint16_t address, Corruption corruption);
    std::uint64_t transfers() const;
    // The data bytes the last transfer carried (call with the models
    // locked, as onTransfer's callback is).
    std::size_t lastTransferBytes() const { return lastTransferBytes_; }

    // Runs `inspect` with the models locked against the bus thread.
    void inspect(const std::function<void()> &inspect) const;
    // Called after each completed transfer, with the models locked.
    void onTransfer(std::function<void()> callback);

    // Model time (call with the models locked, as inspect() does).
    Micros now() const;
    int number() const { return number_; }

    // Used by the umockdev signal handlers.
    bool handleIoctl(UMockdevIoctlClient *client);
    bool handleWrite(UMockdevIoctlClient *client);
    bool handleRead(UMockdevIoctlClient *client);
    void forget(UMockdevIoctlClient *client);

private:
    struct Message {
        std::uint16_t address;
        bool read;
        std::uint8_t *data;
        std::size_t length;
    };
    // What i2c-dev keeps per open descriptor.
    struct ClientState {
        std::uint16_t address = 0;
        bool tenBit = false;
        bool pec = false;
    };

    // Runs the messages as one transaction; 0 or the errno of the NACK.
    int transact(const std::vector<Message> &messages);
    bool plainTransfer(UMockdevIoctlClient *client, bool read);
    bool rdwr(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    bool smbus(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    int sendSmbus(const ClientState &known, const SmbusSize &size, SmbusFrame &frame,
                  std::span<std::uint8_t, I2C_SMBUS_BLOCK_MAX + 1> in);
    ClientState state(UMockdevIoctlClient *client);
    // Completes the request, when the transfer it made is over (with
    // pacing, at the end of its bus time), then releases `memory`.
    void reply(UMockdevIoctlClient *client, glong result, int error, ResolvedMemory &&memory = ResolvedMemory{});
    I2cDevice *find(std::uint16_t address) const;
    Micros realNow() const;

    int number_;
    Micros perByte_;
    bool pace_;
    std::chrono::steady_clock::time_point start_;
    mutable std::mutex mutex_;
    std::vector<I2cDevice *> devices_;
    std::set<std::uint16_t> unplugged_;
    std::map<UMockdevIoctlClient *, ClientState> clients_;
    // The model's clock between transfers: see transact().
    Micros lastModelEnd_ = 0;
    Micros lastRealEnd_ = 0;
    bool calibrating_ = false;
    std::uint64_t calibrationTransfers_ = 0;
    std::vector<Micros> calibrationGaps_;
    bool calibrated_ = false;
    Micros roundTrip_ = 0;    // the typical gap measured while calibrating
    std::optional<Micros> shortestGap_; // the program's shortest credible gap since
    int failNext_ = 0;
    bool virtualTime_ = false;
    Micros pendingAdvance_ = 0; // virtual time advanced since the last transfer
    std::uint64_t transfers_ = 0;
    std::size_t lastTransferBytes_ = 0;
    struct ScheduledFault {
        Fault fault;
        std::uint16_t address;
    };
    std::multimap<std::uint64_t, ScheduledFault> scheduled_;
    std::multimap<std::uint64_t, std::pair<std::function<void()>, std::function<void()>>> around_;
    std::vector<std::function<void()>> undoAfterTransfer_; // for the transfer being served
    struct ScheduledCorruption {
        std::uint16_t address;
        Corruption corruption;
    };
    std::multimap<std::uint64_t, ScheduledCorruption> corruptions_;
    void applyScheduledFaults(Micros at);
    // The corruptions of the transfer being served, to the device at `address`.
    std::vector<Corruption> corruptionsOf(std::uint64_t index, std::uint16_t address) const;
    // Serves one message to `device` with `corruptions` applied to its data
    // bytes `first` on; false when a Cut ended the transfer in it.
    bool serve(I2cDevice &device, const Message &message, std::size_t first,
               const std::vector<Corruption> &corruptions, Micros &at);
    struct Noise {
        int oneIn;
        Micros until; // real time
        bool corrupts;
    };
    std::map<std::uint16_t, Noise> noise_;
    static constexpr std::uint_fast32_t kNoiseSeed = 20261222;
    std::minstd_rand random_{kNoiseSeed};
    std::function<void()> onTransfer_;
    struct _UMockdevIoctlBase *handler_;
    HandlerGate *gate_; // owned by handler_
    // With pacing: when the transfer being served ends, and when the bus
    // is free (a second client's transfer waits for the first's).
    TransferPacer::TimePoint due_{}, busFreeAt_{};
    TransferPacer pacer_;
};

} // namespace periphsim
