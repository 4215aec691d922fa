// SPDX-License-Identifier: MIT
#include "virtual_i2c_bus.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <umockdev.h>

#include <cerrno>
#include <thread>

namespace periphsim {
namespace {

constexpr unsigned kBitsPerByte = 9; // eight data bits and the acknowledge
constexpr int kI2cDevMajor = 89;
constexpr std::size_t kMaxMessageBytes = 8192; // i2c-dev's limit per message

gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer bus) {
    return static_cast<VirtualI2cBus *>(bus)->handleIoctl(client);
}
gboolean onWrite(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer bus) {
    return static_cast<VirtualI2cBus *>(bus)->handleWrite(client);
}
gboolean onRead(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer bus) {
    return static_cast<VirtualI2cBus *>(bus)->handleRead(client);
}
void onVanished(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer bus) {
    static_cast<VirtualI2cBus *>(bus)->forget(client);
}

} // namespace

VirtualI2cBus::VirtualI2cBus(Testbed &testbed, int number, unsigned khz, bool paceRealTime)
    : testbed_(testbed), number_(number), perByte_(khz == 0 ? 0 : kBitsPerByte * 1000 / khz), pace_(paceRealTime),
      start_(std::chrono::steady_clock::now()), handler_(umockdev_ioctl_base_new()) {
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), this);
    g_signal_connect(handler_, "handle-write", G_CALLBACK(onWrite), this);
    g_signal_connect(handler_, "handle-read", G_CALLBACK(onRead), this);
    g_signal_connect(handler_, "client-vanished", G_CALLBACK(onVanished), this);
    testbed_.addCharDevice("i2c-" + std::to_string(number), "i2c-dev", kI2cDevMajor, number, handler_,
                           "name=periph virtual I2C adapter " + std::to_string(number));
}

VirtualI2cBus::~VirtualI2cBus() {
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_object_unref(handler_);
}

void VirtualI2cBus::attach(I2cDevice &device) {
    std::lock_guard lock(mutex_);
    devices_.push_back(&device);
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

void VirtualI2cBus::failNextTransfers(int count) {
    std::lock_guard lock(mutex_);
    failNext_ = count;
}

void VirtualI2cBus::inspect(const std::function<void()> &inspect) const {
    std::lock_guard lock(mutex_);
    inspect();
}

void VirtualI2cBus::onTransfer(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    onTransfer_ = std::move(callback);
}

Micros VirtualI2cBus::now() const {
    const auto real = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_);
    return real.count() + busTimeOffset_;
}

std::uint64_t VirtualI2cBus::transfers() const {
    std::lock_guard lock(mutex_);
    return transfers_;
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
    {
        std::lock_guard lock(mutex_);
        ++transfers_;
        Micros at = std::max(now(), busFreeAt_);
        const Micros startedAt = at;
        for (const Message &message : messages) {
            I2cDevice *device = find(message.address);
            if (device == nullptr || failNext_ > 0) {
                failNext_ = failNext_ > 0 ? failNext_ - 1 : 0;
                at += perByte_; // the address byte went out and was not acknowledged
                error = ENXIO;
                break;
            }
            const ByteTimes times{at, perByte_};
            if (message.read) {
                device->read({message.data, message.length}, times);
            } else {
                device->write({message.data, message.length}, times);
            }
            device->countBytes(1 + message.length);
            at += static_cast<Micros>(1 + message.length) * perByte_;
        }
        duration = at - startedAt;
        busFreeAt_ = at;
        if (!pace_) {
            busTimeOffset_ += duration; // the caller would have been blocked this long
        }
        if (onTransfer_) {
            onTransfer_();
        }
    }
    if (pace_ && duration > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(duration));
    }
    return error;
}

bool VirtualI2cBus::handleIoctl(UMockdevIoctlClient *client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    ResolvedMemory memory; // released after the reply, which writes it back
    switch (request) {
    case I2C_FUNCS: {
        UMockdevIoctlData *out = memory.resolve(arg, 0, sizeof(unsigned long));
        if (out == nullptr) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return true;
        }
        const unsigned long functions = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;
        unsigned long copy = functions;
        umockdev_ioctl_data_update(out, 0, reinterpret_cast<guint8 *>(&copy), sizeof copy);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE: {
        const auto address = static_cast<std::uint16_t>(*reinterpret_cast<const unsigned long *>(arg->data));
        {
            std::lock_guard lock(mutex_);
            clientAddress_[client] = address;
        }
        umockdev_ioctl_client_complete(client, address > 0x7F ? -1 : 0, address > 0x7F ? EINVAL : 0);
        return true;
    }
    case I2C_RDWR: {
        UMockdevIoctlData *request = memory.resolve(arg, 0, sizeof(i2c_rdwr_ioctl_data));
        if (request == nullptr) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return true;
        }
        const auto *rdwr = reinterpret_cast<const i2c_rdwr_ioctl_data *>(request->data);
        const unsigned count = rdwr->nmsgs;
        if (count == 0 || count > I2C_RDWR_IOCTL_MAX_MSGS) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return true;
        }
        UMockdevIoctlData *table =
            memory.resolve(request, offsetof(i2c_rdwr_ioctl_data, msgs), count * sizeof(i2c_msg));
        if (table == nullptr) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return true;
        }
        std::vector<Message> messages;
        for (unsigned i = 0; i < count; ++i) {
            const auto *msg = reinterpret_cast<const i2c_msg *>(table->data) + i;
            if (msg->len > kMaxMessageBytes || (msg->flags & I2C_M_TEN)) {
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return true;
            }
            UMockdevIoctlData *buffer = memory.resolve(table, i * sizeof(i2c_msg) + offsetof(i2c_msg, buf), msg->len);
            if (buffer == nullptr) {
                umockdev_ioctl_client_complete(client, -1, EFAULT);
                return true;
            }
            messages.push_back({msg->addr, (msg->flags & I2C_M_RD) != 0, buffer->data, msg->len});
        }
        const int failure = transact(messages);
        umockdev_ioctl_client_complete(client, failure ? -1 : static_cast<glong>(count), failure);
        return true;
    }
    default:
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return true;
    }
}

bool VirtualI2cBus::handleWrite(UMockdevIoctlClient *client) { return plainTransfer(client, false); }

bool VirtualI2cBus::handleRead(UMockdevIoctlClient *client) { return plainTransfer(client, true); }

// write() and read() on the node: one message to the address set with I2C_SLAVE.
bool VirtualI2cBus::plainTransfer(UMockdevIoctlClient *client, bool read) {
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    std::uint16_t address = 0;
    {
        std::lock_guard lock(mutex_);
        if (const auto known = clientAddress_.find(client); known != clientAddress_.end()) {
            address = known->second;
        }
    }
    const auto length = static_cast<std::size_t>(arg->data_len);
    if (length > kMaxMessageBytes) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return true;
    }
    const int failure = transact({{address, read, arg->data, length}});
    umockdev_ioctl_client_complete(client, failure ? -1 : static_cast<glong>(length), failure);
    return true;
}

void VirtualI2cBus::forget(UMockdevIoctlClient *client) {
    std::lock_guard lock(mutex_);
    clientAddress_.erase(client);
}


} // namespace periphsim
