// SPDX-License-Identifier: MIT
#include "sensor_driver_model.h"

#include "resolved_memory.h"

#include <umockdev.h>

#include <cerrno>
#include <cstring>

namespace periphsim {
namespace {

// Answers ioctl and read calls on a simulated character device from a sensor set per client and an
// edge history per line, under one mutex. The signal callbacks go through the gate to the model's
// handlers. Debounced levels are not stored: they are worked out from the edges at the moment of
// asking. A read records the levels it delivered, and later readiness queries compare the current
// levels with those.
constexpr int kSensorMajor = 240; // a number from the range for local use

gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer gate) {
    return static_cast<HandlerGate *>(gate)->pass<SensorDriverModel>(
        client, [&](SensorDriverModel &model) { return model.handleIoctl(client); });
}
gboolean onRead(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer gate) {
    return static_cast<HandlerGate *>(gate)->pass<SensorDriverModel>(
        client, [&](SensorDriverModel &model) { return model.handleRead(client); });
}
void onVanished(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer gate) {
    static_cast<HandlerGate *>(gate)->pass<SensorDriverModel>(client, [&](SensorDriverModel &model) {
        model.forget(client);
        return TRUE;
    });
}

} // namespace

SensorDriverModel::SensorDriverModel(Testbed &testbed, int gpioLines)
    : gpioLines_(gpioLines), handler_(umockdev_ioctl_base_new()), gate_(HandlerGate::attach(handler_, this)) {
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), gate_);
    g_signal_connect(handler_, "handle-read", G_CALLBACK(onRead), gate_);
    g_signal_connect(handler_, "client-vanished", G_CALLBACK(onVanished), gate_);
    // The device is added after the signals are connected, so that the first client to open it
    // finds its handlers in place.
    testbed.addCharDevice("sensor", "misc", kSensorMajor, 0, handler_);
}

SensorDriverModel::~SensorDriverModel() {
    // The gate belongs to handler_, so it is closed and used as the key for disconnecting before
    // the reference is dropped, and not touched after.
    gate_->close();
    g_signal_handlers_disconnect_by_data(handler_, gate_);
    g_object_unref(handler_);
}

void SensorDriverModel::failRequest(unsigned long request, int error) {
    std::lock_guard lock(mutex_);
    // An error of 0 stays in the map as an entry; the lookups read it as no failure.
    failures_[request] = error;
}

void SensorDriverModel::setLevel(std::int32_t gpio, int level) {
    std::lock_guard lock(mutex_);
    std::vector<Edge> &edges = edges_[gpio];
    // Repeating a level adds no edge, so it starts no new debounce. The first call for a line is
    // recorded even when it equals the pull.
    if (edges.empty() || edges.back().level != (level != 0)) {
        edges.push_back({Clock::now(), level != 0});
    }
    // Edges older than the longest debounce decide nothing any more: the
    // oldest kept stands for the level before them.
    constexpr auto kLongestDebounce = std::chrono::milliseconds(PERIPH_SENSOR_DEBOUNCE_MASK);
    // The second edge must be past the longest debounce before the first may go: until then the
    // first still decides what a sensor on this line reports.
    while (edges.size() > 64 && edges[1].at + kLongestDebounce < Clock::now()) {
        edges.erase(edges.begin());
    }
}

std::vector<SensorDriverModel::Sensor> SensorDriverModel::sensors() const {
    std::lock_guard lock(mutex_);
    std::vector<Sensor> all;
    for (const auto &[client, set] : sets_) {
        all.insert(all.end(), set.sensors.begin(), set.sensors.end());
    }
    return all;
}

bool SensorDriverModel::started() const {
    std::lock_guard lock(mutex_);
    for (const auto &[client, set] : sets_) {
        if (set.started) {
            return true;
        }
    }
    return false;
}

void SensorDriverModel::onRequest(std::function<void(const std::string &)> callback) {
    std::lock_guard lock(mutex_);
    onRequest_ = std::move(callback);
}

// The first failing check decides the errno. The search for a taken line covers the caller's own
// set too, so adding one line twice in the same file also gives EBUSY.
int SensorDriverModel::add(Set &set, const Sensor &sensor) {
    if (set.sensors.size() == kMaxSensors) {
        return ENOSPC;
    }
    if ((sensor.param & ~kParamBits) != 0 || (sensor.param & PERIPH_SENSOR_BIAS_MASK) == PERIPH_SENSOR_BIAS_MASK ||
        sensor.gpio < 0 || sensor.gpio >= gpioLines_) {
        return EINVAL;
    }
    for (const auto &[client, other] : sets_) {
        for (const Sensor &taken : other.sensors) {
            if (taken.gpio == sensor.gpio) {
                return EBUSY;
            }
        }
    }
    set.sensors.push_back(sensor);
    return 0;
}

// As the driver's software debounce does: an edge is followed, after the
// debounce time, by a reading of the line, which is the level reported;
// the edges within that time are not seen.
int SensorDriverModel::levelOf(const Sensor &sensor, Clock::time_point now) const {
    const bool pulledUp = (sensor.param & PERIPH_SENSOR_BIAS_MASK) == PERIPH_SENSOR_PULL_UP;
    const auto found = edges_.find(sensor.gpio);
    if (found == edges_.end()) {
        return pulledUp; // an open button
    }
    const std::vector<Edge> &edges = found->second;
    const auto debounce = std::chrono::milliseconds(sensor.param & PERIPH_SENSOR_DEBOUNCE_MASK);
    int reported = pulledUp;
    // Each pass handles one debounce period. With 50 ms and edges to 1 at 0 ms, to 0 at 10 ms and
    // to 1 at 80 ms, the reading at 50 ms finds 0. At 100 ms the third edge is still settling, so
    // 0 is reported; from 130 ms it is 1.
    for (std::size_t i = 0; i < edges.size() && edges[i].at <= now;) {
        const Clock::time_point sampled = edges[i].at + debounce;
        if (sampled > now) {
            break; // still settling: the level reported stays
        }
        // Edges up to the moment of reading are passed over, and they start no debounce of their
        // own; the last of them gives the level read.
        while (i + 1 < edges.size() && edges[i + 1].at <= sampled) {
            ++i;
        }
        reported = edges[i].level;
        ++i;
    }
    return reported;
}

std::vector<int> SensorDriverModel::levelsOf(const Set &set, Clock::time_point now) const {
    std::vector<int> levels;
    for (const Sensor &sensor : set.sensors) {
        levels.push_back(levelOf(sensor, now));
    }
    return levels;
}

bool SensorDriverModel::readable(const Set &set, Clock::time_point now) const {
    // A line that changed and came back to the level last read does not count. Vectors of
    // different lengths differ, so adding or deleting a sensor after a read also makes a started
    // file readable.
    return set.started && (set.readable || levelsOf(set, now) != set.levelsAtLastRead);
}

bool SensorDriverModel::handleIoctl(UMockdevIoctlClient *client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    ResolvedMemory memory; // released after the reply, which writes it back
    std::lock_guard lock(mutex_);
    // A client's first request creates its empty, stopped set here.
    Set &set = sets_[client];
    // The simulator's own three requests return before failures_ and onRequest_ are consulted, so
    // they cannot be told to fail and are not reported.
    if (request == kReady) {
        UMockdevIoctlData *out = memory.resolve(arg, 0, sizeof(int));
        int ready = readable(set, Clock::now());
        if (out != nullptr) {
            umockdev_ioctl_data_update(out, 0, reinterpret_cast<guint8 *>(&ready), sizeof ready);
        }
        umockdev_ioctl_client_complete(client, out != nullptr ? 0 : -1, out != nullptr ? 0 : EFAULT);
        return true;
    }
    if (request == kRelease) {
        sets_.erase(client); // `set` goes with it
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    if (request == kSetLevel) {
        const long value = static_cast<long>(*reinterpret_cast<const unsigned long *>(arg->data));
        const auto gpio = static_cast<std::int32_t>(value / 4);
        const int state = static_cast<int>(value % 4);
        // The history is dropped instead of gaining an edge, so the line reads as its pull at
        // once, without a debounce.
        if (state == 2) {
            edges_.erase(gpio); // nothing drives it: it reads as its pull
        } else if (std::vector<Edge> &edges = edges_[gpio]; edges.empty() || edges.back().level != state) {
            edges.push_back({Clock::now(), state});
        }
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    // Looked up before the switch so that each case can skip its effect on the set and still build
    // the text for the callback.
    const auto failure = failures_.find(request);
    const int error = failure != failures_.end() ? failure->second : 0;
    int result = 0;
    int errorNumber = 0;
    std::string text;
    switch (request) {
    case kAdd: {
        UMockdevIoctlData *record = memory.resolve(arg, 0, sizeof(Sensor));
        // A bad address wins over an error set by failRequest(), since result is already -1 when
        // that error is applied.
        if (record == nullptr) {
            text = "add (bad address)";
            result = -1;
            errorNumber = EFAULT;
            break;
        }
        Sensor sensor;
        std::memcpy(&sensor, record->data, sizeof sensor);
        text = "add " + std::to_string(sensor.gpio);
        if (error == 0 && (errorNumber = add(set, sensor)) != 0) {
            result = -1;
        }
        break;
    }
    case kDelete: {
        // The argument is the sensor's number itself (1 = the first added).
        const long number = static_cast<long>(*reinterpret_cast<const unsigned long *>(arg->data));
        text = "delete " + std::to_string(number);
        if (error == 0 && number >= 1 && number <= static_cast<long>(set.sensors.size())) {
            // The sensors behind it move down: once number 1 of three is deleted, the former
            // number 2 answers to 1.
            set.sensors.erase(set.sensors.begin() + (number - 1));
        } else if (error == 0) {
            result = -1;
            errorNumber = EINVAL;
        }
        break;
    }
    case kStart:
        text = "start";
        if (error == 0) {
            // Only a start from the stopped state raises the flag; starting again after a read
            // does not make the same levels readable once more.
            set.readable = set.readable || !set.started; // the levels are there to read
            set.started = true;
        }
        break;
    case kStop:
        text = "stop";
        // A stop told to fail leaves the set running; otherwise it succeeds even on a set that was
        // not started.
        set.started = set.started && error != 0;
        break;
    default:
        text = "unknown " + std::to_string(request);
        result = -1;
        errorNumber = ENOTTY;
        break;
    }
    // A failure the case found itself keeps its own errno, so an unknown request stays ENOTTY
    // whatever failRequest() set for it.
    if (error != 0 && result == 0) {
        result = -1;
        errorNumber = error;
    }
    // The mutex is held and is not recursive, so the callback must not call sensors(), setLevel()
    // or other locking methods. It runs before the client gets its reply.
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
    Set &set = sets_[client];
    const std::size_t room = static_cast<std::size_t>(arg->data_len);
    std::size_t filled = 0;
    // A file that is not started reads 0 bytes, without an error.
    if (set.started) {
        const std::vector<int> levels = levelsOf(set, Clock::now());
        for (std::size_t i = 0; i < set.sensors.size(); ++i) {
            const periph_sensor_reading record{set.sensors[i].gpio, levels[i]};
            // A record is two 32-bit integers, 8 bytes, so a buffer of 20 bytes takes two of them
            // and the read returns 16.
            if (filled + sizeof record > room) {
                break;
            }
            std::memcpy(arg->data + filled, &record, sizeof record);
            filled += sizeof record;
        }
        // A read that delivered no record, for want of room or of sensors, leaves the readiness as
        // it was.
        if (filled >= sizeof(periph_sensor_reading)) {
            set.readable = false;
            // The same snapshot that was delivered is kept, not a fresh one, so a change during
            // the read still makes the file readable afterwards.
            set.levelsAtLastRead = levels;
        }
    }
    umockdev_ioctl_client_complete(client, static_cast<glong>(filled), 0);
    return true;
}

// After kRelease the set may already be gone; erasing a missing key does nothing.
void SensorDriverModel::forget(UMockdevIoctlClient *client) {
    std::lock_guard lock(mutex_);
    sets_.erase(client); // the file is closed: its lines are free
}

} // namespace periphsim
