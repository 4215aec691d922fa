// SPDX-License-Identifier: MIT
// A model of the GPIO sensor driver behind /dev/sensor (periph.h says what
// the driver does): it keeps the registered sensors, at most kMaxSensors,
// answers the four requests (add 0, delete 1, start 4, stop 8) with the
// driver's errors, can be told to fail any of them, and delivers readings
// on read(): for each registered sensor in order, its GPIO number and its
// level as two 32-bit integers, as many whole records as fit. Unlike the
// driver it keeps one set for every open file, since umockdev does not
// tell it when a file is closed; and it has no poll.
#pragma once

#include "uapi/periph_sensor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "handler_gate.h"
#include "testbed.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

namespace periphsim {

class SensorDriverModel {
public:
    static constexpr unsigned long kAdd = PERIPH_SENSOR_ADD, kDelete = PERIPH_SENSOR_DEL,
                                   kStart = PERIPH_SENSOR_START, kStop = PERIPH_SENSOR_STOP;
    static constexpr unsigned long kRead = 0x100; // not a request: selects failing reads

    static constexpr std::size_t kMaxSensors = PERIPH_SENSOR_MAX;
    // A debounce time in ms, and the line's bias.
    static constexpr std::uint32_t kParamBits = PERIPH_SENSOR_DEBOUNCE_MASK | PERIPH_SENSOR_BIAS_MASK;

    using Sensor = periph_sensor_desc;

    // Adds /dev/sensor to the test bed (a character device, major 240); the
    // GPIO numbers are those of a chip of `gpioLines` lines at base 0 (the
    // virtual board's).
    explicit SensorDriverModel(Testbed &testbed, int gpioLines = 54);
    ~SensorDriverModel();
    SensorDriverModel(const SensorDriverModel &) = delete;
    SensorDriverModel &operator=(const SensorDriverModel &) = delete;

    // Requests (or kRead) from now on fail with `error` (0: succeed again).
    void failRequest(unsigned long request, int error);
    void setLevel(std::int32_t gpio, int level);

    std::vector<Sensor> sensors() const;
    bool started() const;
    // Called (with the model locked, on umockdev's thread) after each
    // request, with its text: "add 17", "start", "stop", "delete 3", and
    // " (failed)" after one that failed. The model keeps no log of its own:
    // a resident simulator would grow it without end.
    void onRequest(std::function<void(const std::string &)> callback);

    bool handleIoctl(UMockdevIoctlClient *client);
    bool handleRead(UMockdevIoctlClient *client);

private:
    // The driver's checks of an add, in its order; 0 or the errno.
    int add(const Sensor &sensor);

    mutable std::mutex mutex_;
    int gpioLines_;
    std::vector<Sensor> sensors_;
    std::map<std::int32_t, int> levels_;
    std::map<unsigned long, int> failures_;
    bool started_ = false;
    std::function<void(const std::string &)> onRequest_;
    // Last, so that the worker thread is handed a model made in full.
    UMockdevIoctlBase *handler_;
    HandlerGate *gate_; // owned by handler_
};

} // namespace periphsim
