// SPDX-License-Identifier: MIT
#include "virtual_i2c_bus.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

namespace periphsim {
namespace {

constexpr unsigned kBitsPerByte = 9; // eight data bits and the acknowledge
constexpr int kI2cDevMajor = 89;
constexpr std::size_t kMaxMessageBytes = 8192; // i2c-dev's limit per message
constexpr Micros kLongestCredibleRoundTrip = 250;

gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer gate) {
    return static_cast<HandlerGate *>(gate)->pass<VirtualI2cBus>(
        client, [&](VirtualI2cBus &bus) { return bus.handleIoctl(client); });
}
gboolean onWrite(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer gate) {
    return static_cast<HandlerGate *>(gate)->pass<VirtualI2cBus>(
        client, [&](VirtualI2cBus &bus) { return bus.handleWrite(client); });
}
gboolean onRead(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer gate) {
    return static_cast<HandlerGate *>(gate)->pass<VirtualI2cBus>(
        client, [&](VirtualI2cBus &bus) { return bus.handleRead(client); });
}
void onVanished(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer gate) {
    static_cast<HandlerGate *>(gate)->pass<VirtualI2cBus>(client, [&](VirtualI2cBus &bus) {
        bus.forget(client);
        return TRUE;
    });
}

} // namespace

VirtualI2cBus::VirtualI2cBus(Testbed &testbed, int number, unsigned khz, bool paceRealTime)
    : number_(number), perByte_(khz == 0 ? 0 : kBitsPerByte * 1000 / khz), pace_(paceRealTime),
      start_(std::chrono::steady_clock::now()), handler_(umockdev_ioctl_base_new()),
      gate_(HandlerGate::attach(handler_, this)) {
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), gate_);
    g_signal_connect(handler_, "handle-write", G_CALLBACK(onWrite), gate_);
    g_signal_connect(handler_, "handle-read", G_CALLBACK(onRead), gate_);
    g_signal_connect(handler_, "client-vanished", G_CALLBACK(onVanished), gate_);
    testbed.addCharDevice("i2c-" + std::to_string(number), "i2c-dev", kI2cDevMajor, number, handler_,
                           "name=periph virtual I2C adapter " + std::to_string(number));
}

VirtualI2cBus::~VirtualI2cBus() {
    gate_->close();
    g_signal_handlers_disconnect_by_data(handler_, gate_);
    g_object_unref(handler_);
}

void VirtualI2cBus::attach(I2cDevice &device) {
    std::lock_guard lock(mutex_);
    devices_.push_back(&device);
}

void VirtualI2cBus::reset() {
    std::lock_guard lock(mutex_);
    devices_.clear();
    unplugged_.clear();
    scheduled_.clear();
    around_.clear();
    undoAfterTransfer_.clear();
    corruptions_.clear();
    noise_.clear();
    failNext_ = 0;
    transfers_ = 0;
    lastTransferBytes_ = 0;
    virtualTime_ = false;
    pendingAdvance_ = 0;
    start_ = std::chrono::steady_clock::now();
    lastModelEnd_ = 0;
    lastRealEnd_ = 0;
    calibrating_ = false;
    calibrationTransfers_ = 0;
    calibrationGaps_.clear();
    calibrated_ = false;
    roundTrip_ = 0;
    shortestGap_.reset();
    random_.seed(kNoiseSeed);
    onTransfer_ = nullptr;
}

void VirtualI2cBus::setPlugged(std::uint16_t address, bool plugged) {
    std::lock_guard lock(mutex_);
    if (plugged) {
        // Plugging back in powers the device up afresh.
        if (unplugged_.erase(address) != 0) {
            if (I2cDevice *device = find(address)) {
                device->powerCycle(now());
            }
        }
    } else {
        unplugged_.insert(address);
    }
}

void VirtualI2cBus::powerCycle(std::uint16_t address) {
    std::lock_guard lock(mutex_);
    if (I2cDevice *device = find(address)) {
        device->powerCycle(now());
    }
}

void VirtualI2cBus::useVirtualTime() {
    std::lock_guard lock(mutex_);
    virtualTime_ = true;
}

void VirtualI2cBus::advance(Micros duration) {
    std::lock_guard lock(mutex_);
    pendingAdvance_ += std::max<Micros>(0, duration);
}

void VirtualI2cBus::faultBeforeTransfer(std::uint64_t index, Fault fault, std::uint16_t address) {
    std::lock_guard lock(mutex_);
    scheduled_.emplace(index, ScheduledFault{fault, address});
}

void VirtualI2cBus::aroundTransfer(std::uint64_t index, std::function<void()> before, std::function<void()> after) {
    std::lock_guard lock(mutex_);
    around_.emplace(index, std::pair{std::move(before), std::move(after)});
}

std::uint64_t VirtualI2cBus::transfers() const {
    std::lock_guard lock(mutex_);
    return transfers_;
}

void VirtualI2cBus::applyScheduledFaults(Micros at) {
    const auto [first, last] = scheduled_.equal_range(transfers_);
    for (auto it = first; it != last; ++it) {
        const ScheduledFault &scheduled = it->second;
        if (scheduled.fault == Fault::Unplug) {
            unplugged_.insert(scheduled.address);
        } else if (I2cDevice *device = find(scheduled.address)) {
            device->powerCycle(at);
        }
    }
    scheduled_.erase(first, last);
    const auto [from, to] = around_.equal_range(transfers_);
    for (auto it = from; it != to; ++it) {
        it->second.first();
        undoAfterTransfer_.push_back(std::move(it->second.second));
    }
    around_.erase(from, to);
    ++transfers_;
}

void VirtualI2cBus::failNextTransfers(int count) {
    std::lock_guard lock(mutex_);
    failNext_ = count;
}

void VirtualI2cBus::addNoise(std::uint16_t address, int oneIn, std::chrono::milliseconds duration, bool corrupts) {
    std::lock_guard lock(mutex_);
    noise_[address] = {oneIn, realNow() + std::chrono::duration_cast<std::chrono::microseconds>(duration).count(),
                       corrupts};
}

void VirtualI2cBus::corruptTransfer(std::uint64_t index, std::uint16_t address, Corruption corruption) {
    std::lock_guard lock(mutex_);
    corruptions_.emplace(index, ScheduledCorruption{address, corruption});
}

std::vector<VirtualI2cBus::Corruption> VirtualI2cBus::corruptionsOf(std::uint64_t index,
                                                                    std::uint16_t address) const {
    std::vector<Corruption> found;
    const auto [first, last] = corruptions_.equal_range(index);
    for (auto it = first; it != last; ++it) {
        if (it->second.address == address) {
            found.push_back(it->second.corruption);
        }
    }
    return found;
}

bool VirtualI2cBus::serve(I2cDevice &device, const Message &message, std::size_t first,
                          const std::vector<Corruption> &corruptions, Micros &at) {
    std::vector<std::uint8_t> bytes;
    std::size_t length = message.length;
    bool cut = false;
    if (!message.read) {
        bytes.assign(message.data, message.data + message.length);
        // Drops from the last, so that each byte index means the one sent.
        std::vector<std::size_t> dropped;
        for (const Corruption &corruption : corruptions) {
            const bool here = corruption.byte >= first && corruption.byte < first + message.length;
            if (here && corruption.kind == Corruption::Kind::Flip) {
                bytes[corruption.byte - first] ^= corruption.mask;
            } else if (here && corruption.kind == Corruption::Kind::Drop) {
                dropped.push_back(corruption.byte - first);
            }
        }
        std::sort(dropped.rbegin(), dropped.rend());
        for (std::size_t index : dropped) {
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(index));
        }
        length = bytes.size();
    }
    for (const Corruption &corruption : corruptions) {
        if (corruption.kind == Corruption::Kind::Cut && corruption.byte >= first &&
            corruption.byte < first + message.length) {
            length = std::min(length, corruption.byte - first);
            cut = true;
        }
    }
    const ByteTimes times{at, perByte_};
    if (message.read) {
        device.read({message.data, length}, times);
        for (const Corruption &corruption : corruptions) {
            if (corruption.kind == Corruption::Kind::Flip && corruption.byte >= first &&
                corruption.byte < first + length) {
                message.data[corruption.byte - first] ^= corruption.mask;
            }
        }
    } else {
        device.write({bytes.data(), length}, times);
    }
    // The bytes taken, and on a cut the one that was not acknowledged.
    device.countBytes(1 + length);
    at += static_cast<Micros>(1 + length + (cut ? 1 : 0)) * perByte_;
    return !cut;
}

void VirtualI2cBus::beginCalibration() {
    std::lock_guard lock(mutex_);
    calibrating_ = true;
    calibrated_ = false;
    calibrationTransfers_ = 0;
    calibrationGaps_.clear();
    roundTrip_ = 0;
    shortestGap_.reset();
}

void VirtualI2cBus::endCalibration() {
    std::lock_guard lock(mutex_);
    calibrating_ = false;
    if (calibrationGaps_.empty()) {
        return;
    }
    // The typical round trip, as a client's single gap is compared with it;
    // capped, so that a measurement on a stalled machine cannot take away
    // more than a round trip can be.
    std::nth_element(calibrationGaps_.begin(), calibrationGaps_.begin() + calibrationGaps_.size() / 2,
                     calibrationGaps_.end());
    roundTrip_ = std::min(calibrationGaps_[calibrationGaps_.size() / 2], kLongestCredibleRoundTrip);
    calibrated_ = true;
}

Micros VirtualI2cBus::roundTrip() const {
    std::lock_guard lock(mutex_);
    return roundTrip_;
}

void VirtualI2cBus::inspect(const std::function<void()> &inspect) const {
    std::lock_guard lock(mutex_);
    inspect();
}

void VirtualI2cBus::onTransfer(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    onTransfer_ = std::move(callback);
}

Micros VirtualI2cBus::realNow() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
}

Micros VirtualI2cBus::now() const {
    if (virtualTime_) {
        return lastModelEnd_ + pendingAdvance_;
    }
    return lastModelEnd_ + std::max<Micros>(0, realNow() - lastRealEnd_);
}

I2cDevice *VirtualI2cBus::find(std::uint16_t address) const {
    if (unplugged_.count(address) != 0) {
        return nullptr;
    }
    for (I2cDevice *device : devices_) {
        if (device->address() == address) {
            return device;
        }
    }
    return nullptr;
}

int VirtualI2cBus::transact(const std::vector<Message> &messages) {
    Micros duration = 0;
    int error = 0;
    bool calibrating = false;
    const Micros arrived = realNow(); // before the lock, which the UI may hold a while
    {
        std::lock_guard lock(mutex_);
        // The model's clock: a transfer starts where the last one ended plus
        // the time the client waited in between (see beginCalibration).
        const Micros gap = arrived - lastRealEnd_;
        calibrating = calibrating_;
        if (calibrating) {
            if (++calibrationTransfers_ > 1) {
                calibrationGaps_.push_back(gap);
            }
            lastModelEnd_ += gap;
            // Held as long as a short transfer is: how soon a client is
            // served again depends on how long it was kept waiting.
            duration = 3 * perByte_;
            error = EREMOTEIO;
        } else {
            Micros at = lastModelEnd_ + std::max<Micros>(0, gap - shortestGap_.value_or(roundTrip_));
            // Learnt after use: a gap may hold a wait, so it never shortens
            // its own credit; a gap longer than any round trip holds one.
            if (calibrated_ && gap < shortestGap_.value_or(kLongestCredibleRoundTrip + 1)) {
                shortestGap_ = gap;
            }
            if (virtualTime_) {
                at = lastModelEnd_ + pendingAdvance_;
                pendingAdvance_ = 0;
            }
            const std::uint64_t index = transfers_;
            applyScheduledFaults(at);
            const Micros startedAt = at;
            std::map<std::uint16_t, std::size_t> dataBytes; // counted per device across the messages
            for (const Message &message : messages) {
                I2cDevice *device = find(message.address);
                const auto noise = noise_.find(message.address);
                const bool noisy = noise != noise_.end() && arrived < noise->second.until &&
                                   random_() % static_cast<unsigned>(noise->second.oneIn) == 0;
                std::vector<Corruption> corruptions = corruptionsOf(index, message.address);
                if (noisy && noise->second.corrupts && message.length > 0) {
                    corruptions.push_back({Corruption::Kind::Flip, dataBytes[message.address] + random_() % message.length,
                                           static_cast<std::uint8_t>(1u << (random_() % 8))});
                }
                if (device == nullptr || failNext_ > 0 || (noisy && !noise->second.corrupts)) {
                    failNext_ = failNext_ > 0 ? failNext_ - 1 : 0;
                    at += perByte_; // the address byte went out and was not acknowledged
                    error = EREMOTEIO; // what the Pi's controller reports for a NACK
                    break;
                }
                std::size_t &first = dataBytes[message.address];
                const bool whole = serve(*device, message, first, corruptions, at);
                first += message.length;
                if (!whole) {
                    error = EREMOTEIO;
                    break;
                }
            }
            corruptions_.erase(index);
            lastTransferBytes_ = 0;
            for (const auto &[address, bytes] : dataBytes) {
                lastTransferBytes_ += bytes;
            }
            duration = at - startedAt;
            lastModelEnd_ = at;
            for (const std::function<void()> &undo : undoAfterTransfer_) {
                undo(); // noise within that transfer only
            }
            undoAfterTransfer_.clear();
            if (onTransfer_) {
                onTransfer_();
            }
        }
        lastRealEnd_ = realNow();
    }
    if (pace_ && duration > 0) {
        // Held for its bus time after the one before it on this bus: its
        // reply waits (see reply()), not the worker that serves every bus.
        std::lock_guard lock(mutex_);
        due_ = std::max(std::chrono::steady_clock::now(), busFreeAt_) + std::chrono::microseconds(duration);
        busFreeAt_ = due_;
        lastRealEnd_ = std::chrono::duration_cast<std::chrono::microseconds>(due_ - start_).count();
    }
    return error;
}

void VirtualI2cBus::reply(UMockdevIoctlClient *client, glong result, int error, ResolvedMemory &&memory) {
    pacer_.reply(client, result, error, std::move(memory), std::exchange(due_, {}));
}

VirtualI2cBus::ClientState VirtualI2cBus::state(UMockdevIoctlClient *client) {
    std::lock_guard lock(mutex_);
    return clients_[client];
}

bool VirtualI2cBus::handleIoctl(UMockdevIoctlClient *client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    const auto value = *reinterpret_cast<const unsigned long *>(arg->data); // for the integer requests
    const auto reply = [this, client](int error) {
        this->reply(client, error != 0 ? -1 : 0, error);
        return true;
    };
    switch (request) {
    case I2C_FUNCS: {
        ResolvedMemory memory; // released after the reply, which writes it back
        UMockdevIoctlData *out = memory.resolve(arg, 0, sizeof(unsigned long));
        if (out == nullptr) {
            return reply(EFAULT);
        }
        // A plain I2C adapter, as the Pi's: the kernel emulates SMBus on it.
        unsigned long functions = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;
        umockdev_ioctl_data_update(out, 0, reinterpret_cast<guint8 *>(&functions), sizeof functions);
        return reply(0);
    }
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE: {
        int error = 0;
        {
            std::lock_guard lock(mutex_);
            ClientState &known = clients_[client];
            // Refused before anything is stored: the old address stays.
            if (value > 0x3FF || (!known.tenBit && value > 0x7F)) {
                error = EINVAL;
            } else {
                known.address = static_cast<std::uint16_t>(value);
            }
        }
        return reply(error);
    }
    case I2C_RDWR:
        return rdwr(client, arg);
    case I2C_SMBUS:
        return smbus(client, arg);
    case I2C_RETRIES:
        return reply(value > INT_MAX ? EINVAL : 0);
    case I2C_TIMEOUT: // in 10 ms units
        return reply(value > INT_MAX ? EINVAL : 0);
    case I2C_TENBIT: {
        std::lock_guard lock(mutex_);
        clients_[client].tenBit = value != 0;
        return reply(0);
    }
    case I2C_PEC: {
        std::lock_guard lock(mutex_);
        clients_[client].pec = value != 0;
        return reply(0);
    }
    default:
        return reply(ENOTTY);
    }
}

// I2C_RDWR: several messages, each to its own address, with a repeated
// start between them: one transaction for the models.
bool VirtualI2cBus::rdwr(UMockdevIoctlClient *client, UMockdevIoctlData *arg) {
    ResolvedMemory memory; // released after the reply, which writes it back
    const auto fail = [&](int error) {
        reply(client, -1, error, std::move(memory));
        return true;
    };
    UMockdevIoctlData *request = memory.resolve(arg, 0, sizeof(i2c_rdwr_ioctl_data));
    if (request == nullptr) {
        return fail(EFAULT);
    }
    const auto *rdwr = reinterpret_cast<const i2c_rdwr_ioctl_data *>(request->data);
    const unsigned count = rdwr->nmsgs;
    if (rdwr->msgs == nullptr || count == 0 || count > I2C_RDWR_IOCTL_MAX_MSGS) {
        return fail(EINVAL);
    }
    UMockdevIoctlData *table = memory.resolve(request, offsetof(i2c_rdwr_ioctl_data, msgs), count * sizeof(i2c_msg));
    if (table == nullptr) {
        return fail(EFAULT);
    }
    std::vector<Message> messages;
    std::vector<UMockdevIoctlData *> buffers;
    for (unsigned i = 0; i < count; ++i) {
        const auto *msg = reinterpret_cast<const i2c_msg *>(table->data) + i;
        if (msg->len > kMaxMessageBytes) {
            return fail(EINVAL);
        }
        // i2c-dev's own check of a read whose length the device sends: room
        // for the longest block after the length byte.
        if ((msg->flags & I2C_M_RECV_LEN) && (!(msg->flags & I2C_M_RD) || msg->len < 1 + I2C_SMBUS_BLOCK_MAX)) {
            return fail(EINVAL);
        }
        // This adapter, like the Pi's, has neither 10-bit addresses nor
        // reads whose length the device sends; and like the Pi's it takes a
        // read only as the last message.
        if ((msg->flags & (I2C_M_TEN | I2C_M_RECV_LEN)) || ((msg->flags & I2C_M_RD) && i + 1 < count)) {
            return fail(EOPNOTSUPP);
        }
        UMockdevIoctlData *buffer = nullptr;
        if (msg->len != 0) { // a zero-length message has no buffer to follow
            buffer = memory.resolve(table, i * sizeof(i2c_msg) + offsetof(i2c_msg, buf), msg->len);
            if (buffer == nullptr) {
                return fail(EFAULT);
            }
        }
        buffers.push_back(buffer);
        messages.push_back({msg->addr, (msg->flags & I2C_M_RD) != 0, buffer != nullptr ? buffer->data : nullptr,
                            msg->len});
    }
    if (const int error = transact(messages)) {
        return fail(error);
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].read && buffers[i] != nullptr) {
            umockdev_ioctl_data_update(buffers[i], 0, messages[i].data, messages[i].length);
        }
    }
    reply(client, static_cast<glong>(count), 0, std::move(memory));
    return true;
}

// I2C_SMBUS: each SMBus transaction as the kernel emulates it on a plain
// I2C adapter, with the same messages.
bool VirtualI2cBus::smbus(UMockdevIoctlClient *client, UMockdevIoctlData *arg) {
    ResolvedMemory memory;
    const auto fail = [&](int error) {
        reply(client, -1, error, std::move(memory));
        return true;
    };
    UMockdevIoctlData *request = memory.resolve(arg, 0, sizeof(i2c_smbus_ioctl_data));
    if (request == nullptr) {
        return fail(EFAULT);
    }
    const auto ioctlData = *reinterpret_cast<const i2c_smbus_ioctl_data *>(request->data);
    const bool read = ioctlData.read_write == I2C_SMBUS_READ;
    if (ioctlData.read_write != I2C_SMBUS_READ && ioctlData.read_write != I2C_SMBUS_WRITE) {
        return fail(EINVAL);
    }
    // The old I2C block form is the new one, but a read is always 32 bytes.
    const bool broken = ioctlData.size == I2C_SMBUS_I2C_BLOCK_BROKEN;
    const SmbusSize *size = smbusSize(broken ? I2C_SMBUS_I2C_BLOCK_DATA : ioctlData.size);
    if (size == nullptr) {
        return fail(EINVAL);
    }
    const std::size_t dataSize = size->dataBytes[read ? 1 : 0];
    SmbusData data{};
    UMockdevIoctlData *clientData = nullptr;
    if (dataSize != 0) {
        if (ioctlData.data == nullptr) {
            return fail(EINVAL);
        }
        clientData = memory.resolve(request, offsetof(i2c_smbus_ioctl_data, data), dataSize);
        if (clientData == nullptr) {
            return fail(EFAULT);
        }
        std::copy_n(clientData->data, dataSize, data.begin());
    }
    if (broken && read) {
        data[0] = I2C_SMBUS_BLOCK_MAX;
    }
    const ClientState known = state(client);
    if (known.tenBit) {
        return fail(EOPNOTSUPP);
    }
    SmbusFrame frame;
    if (const int error = size->frame(read, ioctlData.command, data, frame)) {
        return fail(error);
    }
    std::array<std::uint8_t, I2C_SMBUS_BLOCK_MAX + 1> in{};
    if (const int error = sendSmbus(known, *size, frame, in)) {
        return fail(error);
    }
    if (size->result(read)) {
        // A byte, a word low byte first, or an I2C block after its length.
        std::copy_n(in.begin(), frame.inLength, data.begin() + (size->blockResult ? 1 : 0));
        if (clientData != nullptr) {
            umockdev_ioctl_data_update(clientData, 0, data.data(), dataSize);
        }
    }
    reply(client, 0, 0, std::move(memory));
    return true;
}

// With PEC on, a write ends in the packet error code, and a read brings one
// more byte that must match it.
int VirtualI2cBus::sendSmbus(const ClientState &known, const SmbusSize &size, SmbusFrame &frame,
                             std::span<std::uint8_t, I2C_SMBUS_BLOCK_MAX + 1> in) {
    const auto writeAddress = static_cast<std::uint8_t>(known.address << 1);
    const auto readAddress = static_cast<std::uint8_t>(writeAddress | 1);
    const bool withPec = known.pec && size.pec;
    std::uint8_t crc = 0;
    if (withPec && frame.writeFirst) {
        crc = pec(pec(0, {&writeAddress, 1}), {frame.out.data(), frame.outLength});
        if (frame.inLength == 0) {
            frame.put(crc);
        }
    }
    const std::size_t inWithPec = frame.inLength + (withPec && frame.inLength != 0 ? 1 : 0);
    std::vector<Message> messages;
    if (frame.writeFirst) {
        messages.push_back({known.address, false, frame.outLength != 0 ? frame.out.data() : nullptr, frame.outLength});
    }
    if (frame.inLength != 0 || frame.readAlways) {
        messages.push_back({known.address, true, inWithPec != 0 ? in.data() : nullptr, inWithPec});
    }
    if (const int error = transact(messages)) {
        return error;
    }
    if (withPec && frame.inLength != 0) {
        crc = pec(pec(crc, {&readAddress, 1}), {in.data(), frame.inLength});
        if (in[frame.inLength] != crc) {
            return EBADMSG;
        }
    }
    return 0;
}

bool VirtualI2cBus::handleWrite(UMockdevIoctlClient *client) { return plainTransfer(client, false); }

bool VirtualI2cBus::handleRead(UMockdevIoctlClient *client) { return plainTransfer(client, true); }

// write() and read() on the node: one message to the address set with
// I2C_SLAVE; zero bytes are a message of their own (a quick command).
// (A count past what any buffer can hold, a null buffer and a zero count
// never reach here under boardsim: its guard library answers them as the
// kernel does, before umockdev's preload would.)
bool VirtualI2cBus::plainTransfer(UMockdevIoctlClient *client, bool read) {
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    const ClientState known = state(client);
    // i2c-dev takes at most one message's worth and reports that count.
    const auto length = std::min(static_cast<std::size_t>(arg->data_len), kMaxMessageBytes);
    if (known.tenBit) {
        reply(client, -1, EOPNOTSUPP);
        return true;
    }
    const int failure = transact({{known.address, read, length != 0 ? arg->data : nullptr, length}});
    reply(client, failure ? -1 : static_cast<glong>(length), failure);
    return true;
}

void VirtualI2cBus::forget(UMockdevIoctlClient *client) {
    std::lock_guard lock(mutex_);
    clients_.erase(client);
}


} // namespace periphsim
