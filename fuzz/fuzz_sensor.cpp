// SPDX-License-Identifier: MIT
// The sensor client with arbitrary records and counts, against the sensor
// driver's model failing requests at random. Results and messages must be
// the contract's, the count must always come back to 0, and no descriptor
// may be left open.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "device_nodes.h"
#include "fuzz_check.h"
#include <glib.h>

#include "periph.h"
#include "sensor_driver_model.h"
#include "sensor_requests.h"

using namespace std::string_literals;
using periphsim::SensorDriverModel;

namespace {

struct Board {
    periphsim::Testbed testbed;
    SensorDriverModel driver{testbed};
    SensorRequests requests{driver};
    Board() {
        // umockdev's server reports what it could not serve as a
        // GLib-CRITICAL: a finding, not noise.
        g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL);
        testbed.setCompatible("periph,virtual-board\0"s);
        testbed.addGpioChip("periph-virtual-gpio", 0, 54);
        check(boardInit() == 0);
    }
};

Board &board() {
    static Board instance;
    return instance;
}

bool oneOf(const char *message, std::initializer_list<const char *> allowed) {
    for (const char *text : allowed) {
        if (std::strcmp(message, text) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    Board &b = board();
    FuzzedDataProvider data(bytes, size);
    const int before = openDeviceNodes();
    for (unsigned long request : {SensorDriverModel::kAdd, SensorDriverModel::kDelete, SensorDriverModel::kStart,
                                  SensorDriverModel::kStop, SensorDriverModel::kRead}) {
        b.driver.failRequest(request, data.ConsumeIntegralInRange(0, 3) == 0 ? EIO : 0);
    }
    SensorDesc sensors[8];
    const int count = data.ConsumeIntegralInRange(-2, 8);
    for (SensorDesc &sensor : sensors) {
        sensor.pin = data.ConsumeIntegralInRange(-5, 45);
        sensor.param = data.ConsumeIntegral<uint32_t>();
    }
    const bool nullArray = data.ConsumeIntegralInRange(0, 7) == 0;
    const int fd = sensorInit(nullArray ? nullptr : sensors, count);
    check(fd >= -1);
    // A null array with a positive count is refused with its own message.
    const bool refused = nullArray && count > 0;
    check(!refused || (fd == -1 && std::strncmp(getLastError(), "Fail to add sensor: the sensor array is null", 44) == 0));
    // A pin without a GPIO number fails with pintoGPIO's reason.
    const bool noGpio = std::strncmp(getLastError(), "pintoGPIO(", 10) == 0;
    check(refused || noGpio || oneOf(getLastError(), {"", "Fail to add sensor", "Fail to start sensor"}));
    check(!noGpio || fd == -1);
    if (fd >= 0) {
        check(getLastError()[0] == '\0');
        for (int reads = data.ConsumeIntegralInRange(0, 3); reads > 0; --reads) {
            // A page: the most a read of the driver moves, whatever the length.
            static unsigned char buffer[4096];
            // Any length the caller can pass: -1 and the like the kernel
            // refuses, a huge one is cut to what the driver moves.
            const int length = data.ConsumeBool() ? data.ConsumeIntegralInRange(0, 64) : data.ConsumeIntegral<int>();
            const int got = sensorRead(fd, buffer, length);
            check(got == -1 ? std::strcmp(getLastError(), "Fail to read sensor") == 0
                            : got >= 0 && got <= length && got <= static_cast<int>(sizeof buffer) && got % 8 == 0);
        }
    }
    // Deinit on the descriptor, or, after a failed init, on one of our own.
    const int closeWith = fd >= 0 ? fd : ::open("/dev/sensor", O_RDONLY);
    const int closed = sensorDeinit(data.ConsumeIntegralInRange(0, 9) == 0 ? -1 : closeWith);
    check(closed == 0 || closed == -1);
    check(oneOf(getLastError(), {"", "Fail to stop sensor", "Fail to delete sensor"}));
    ::close(closeWith); // already closed unless the deinit went to -1
    // The count is back at 0: a deinit now deletes nothing.
    for (unsigned long request : {SensorDriverModel::kAdd, SensorDriverModel::kDelete, SensorDriverModel::kStart,
                                  SensorDriverModel::kStop, SensorDriverModel::kRead}) {
        b.driver.failRequest(request, 0);
    }
    b.requests.forget();
    check(sensorDeinit(::open("/dev/sensor", O_RDONLY)) == 0);
    check(b.requests.seen() == std::vector<std::string>{"stop"});
    check(openDeviceNodes() == before);
    return 0;
}
