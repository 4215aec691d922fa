// SPDX-License-Identifier: MIT
#include "sensor_driver_model.h"

#include "resolved_memory.h"

#include <umockdev.h>

#include <cerrno>
#include <cstring>

namespace periphsim {
namespace {

constexpr int kSensorMajor = 240; // a number from the range for local use

gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer gate) {
    return static_cast<HandlerGate *>(gate)->pass<SensorDriverModel>(
        client, [&](SensorDriverModel &model) { return model.handleIoctl(client); });
}
gboolean onRead(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer gate) {
    return static_cast<HandlerGate *>(gate)->pass<SensorDriverModel>(
        client, [&](SensorDriverModel &model) { return model.handleRead(client); });
}

} // namespace

SensorDriverModel::SensorDriverModel(Testbed &testbed, int gpioLines)
    : gpioLines_(gpioLines), handler_(umockdev_ioctl_base_new()), gate_(HandlerGate::attach(handler_, this)) {
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), gate_);
    g_signal_connect(handler_, "handle-read", G_CALLBACK(onRead), gate_);
    testbed.addCharDevice("sensor", "misc", kSensorMajor, 0, handler_);
}

SensorDriverModel::~SensorDriverModel() {
    gate_->close();
    g_signal_handlers_disconnect_by_data(handler_, gate_);
    g_object_unref(handler_);
}

void SensorDriverModel::failRequest(unsigned long request, int error) {
    std::lock_guard lock(mutex_);
    failures_[request] = error;
}

void SensorDriverModel::setLevel(std::int32_t gpio, int level) {
    std::lock_guard lock(mutex_);
    levels_[gpio] = level != 0;
}

std::vector<SensorDriverModel::Sensor> SensorDriverModel::sensors() const {
    std::lock_guard lock(mutex_);
    return sensors_;
}

bool SensorDriverModel::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void SensorDriverModel::onRequest(std::function<void(const std::string &)> callback) {
    std::lock_guard lock(mutex_);
    onRequest_ = std::move(callback);
}

int SensorDriverModel::add(const Sensor &sensor) {
    if (sensors_.size() == kMaxSensors) {
        return ENOSPC;
    }
    if ((sensor.param & ~kParamBits) != 0 || (sensor.param & PERIPH_SENSOR_BIAS_MASK) == PERIPH_SENSOR_BIAS_MASK ||
        sensor.gpio < 0 || sensor.gpio >= gpioLines_) {
        return EINVAL;
    }
    for (const Sensor &taken : sensors_) {
        if (taken.gpio == sensor.gpio) {
            return EBUSY;
        }
    }
    sensors_.push_back(sensor);
    return 0;
}

bool SensorDriverModel::handleIoctl(UMockdevIoctlClient *client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    ResolvedMemory memory;
    std::lock_guard lock(mutex_);
    const auto failure = failures_.find(request);
    const int error = failure != failures_.end() ? failure->second : 0;
    int result = 0;
    int errorNumber = 0;
    std::string text;
    switch (request) {
    case kAdd: {
        UMockdevIoctlData *record = memory.resolve(arg, 0, sizeof(Sensor));
        if (record == nullptr) {
            text = "add (bad address)";
            result = -1;
            errorNumber = EFAULT;
            break;
        }
        Sensor sensor;
        std::memcpy(&sensor, record->data, sizeof sensor);
        text = "add " + std::to_string(sensor.gpio);
        if (error == 0 && (errorNumber = add(sensor)) != 0) {
            result = -1;
        }
        break;
    }
    case kDelete: {
        // The argument is the sensor's number itself (1 = the first added).
        const long number = static_cast<long>(*reinterpret_cast<const unsigned long *>(arg->data));
        text = "delete " + std::to_string(number);
        if (error == 0 && number >= 1 && number <= static_cast<long>(sensors_.size())) {
            sensors_.erase(sensors_.begin() + (number - 1));
        } else if (error == 0) {
            result = -1;
            errorNumber = EINVAL;
        }
        break;
    }
    case kStart:
        text = "start";
        started_ = started_ || error == 0;
        break;
    case kStop:
        text = "stop";
        started_ = started_ && error != 0;
        break;
    default:
        text = "unknown " + std::to_string(request);
        result = -1;
        errorNumber = ENOTTY;
        break;
    }
    if (error != 0 && result == 0) {
        result = -1;
        errorNumber = error;
    }
    if (onRequest_) {
        onRequest_(result == 0 ? text : text + " (failed)");
    }
    umockdev_ioctl_client_complete(client, result, errorNumber);
    return true;
}

bool SensorDriverModel::handleRead(UMockdevIoctlClient *client) {
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    std::lock_guard lock(mutex_);
    const auto failure = failures_.find(kRead);
    if (failure != failures_.end() && failure->second != 0) {
        umockdev_ioctl_client_complete(client, -1, failure->second);
        return true;
    }
    const std::size_t room = static_cast<std::size_t>(arg->data_len);
    std::size_t filled = 0;
    if (started_) {
        for (const Sensor &sensor : sensors_) {
            // A line no script has set is an open button: it reads as its pull.
            const bool pulledUp = (sensor.param & PERIPH_SENSOR_BIAS_MASK) == PERIPH_SENSOR_PULL_UP;
            const std::int32_t record[2] = {sensor.gpio, levels_.count(sensor.gpio) ? levels_[sensor.gpio] : pulledUp};
            if (filled + sizeof record > room) {
                break;
            }
            std::memcpy(arg->data + filled, record, sizeof record);
            filled += sizeof record;
        }
    }
    umockdev_ioctl_client_complete(client, static_cast<glong>(filled), 0);
    return true;
}

} // namespace periphsim
