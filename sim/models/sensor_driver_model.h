// SPDX-License-Identifier: MIT
// A model of the GPIO sensor driver behind /dev/sensor (periph.h says what
// the driver does): each open file has its own set of sensors, at most
// kMaxSensors, a line in one set at a time (EBUSY), freed when the file is
// closed; it answers the four requests (add 0, delete 1, start 4, stop 8)
// with the driver's errors, can be told to fail any of them, and delivers
// readings on read(): for each sensor of the file's set in order, its GPIO
// number and its level as two 32-bit integers, as many whole records as
// fit. A sensor's level is its line's, debounced as its param says and, on
// a line nothing has set, its pull's. A file is readable at start and once
// a level has changed since its last read: boardsim's guard asks that with
// kReady, on the program's select and poll.
//
// Two requests are the simulator's own, not the driver's: kReady (the
// argument: an int the answer goes to) and kSetLevel (the argument: the
// line's GPIO number times 4, plus 0 or 1 for its level, 2 for nothing
// driving it), with which a test drives the lines as the guest's test GPIO
// chip lets it. A third, kRelease, frees the file's set as it is closed:
// boardsim's guard sends it, since umockdev tells of a closed file only a
// little later (a program that ends without closing is freed then).
#pragma once

#include "uapi/periph_sensor.h"

#include <chrono>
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
    static constexpr unsigned long kReady = 0x53494D01, kSetLevel = 0x53494D02, kRelease = 0x53494D03; // 'SIM' 1..3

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

    // Every file's sensors, and whether any file started its set.
    std::vector<Sensor> sensors() const;
    bool started() const;
    // Called (with the model locked, on umockdev's thread) after each
    // request, with its text: "add 17", "start", "stop", "delete 3", and
    // " (failed)" after one that failed. The model keeps no log of its own:
    // a resident simulator would grow it without end.
    void onRequest(std::function<void(const std::string &)> callback);

    bool handleIoctl(UMockdevIoctlClient *client);
    bool handleRead(UMockdevIoctlClient *client);
    void forget(UMockdevIoctlClient *client);

private:
    using Clock = std::chrono::steady_clock;
    struct Set {
        std::vector<Sensor> sensors;
        bool started = false;
        bool readable = false;             // at start, until the next read
        std::vector<int> levelsAtLastRead; // what the last read delivered
    };
    struct Edge {
        Clock::time_point at;
        int level;
    };
    // The driver's checks of an add, in its order; 0 or the errno.
    int add(Set &set, const Sensor &sensor);
    // A sensor's level now: its line's, after its debounce, or its pull's.
    int levelOf(const Sensor &sensor, Clock::time_point now) const;
    std::vector<int> levelsOf(const Set &set, Clock::time_point now) const;
    bool readable(const Set &set, Clock::time_point now) const;
    void request(UMockdevIoctlClient *client, Set &set);

    mutable std::mutex mutex_;
    int gpioLines_;
    std::map<UMockdevIoctlClient *, Set> sets_;
    // Each line's edges, oldest first, from the level it started at; lines
    // nothing has set are not there.
    std::map<std::int32_t, std::vector<Edge>> edges_;
    std::map<unsigned long, int> failures_;
    std::function<void(const std::string &)> onRequest_;
    // Last, so that the worker thread is handed a model made in full.
    UMockdevIoctlBase *handler_;
    HandlerGate *gate_; // owned by handler_
};

} // namespace periphsim
