// SPDX-License-Identifier: MIT
// The GPIO sensor client: registers sensors by connector pin with the
// kernel's sensor driver at /dev/sensor, starts it, reads it, and takes
// everything down again.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "support/export.h"
#include "support/last_error.h"
#include "periph.h"
#include "uapi/periph_sensor.h"

// periph.h spells the driver's interface out for C99 callers; it must be
// the driver's own.
static_assert(sizeof(SensorDesc) == sizeof(periph_sensor_desc));
static_assert(offsetof(SensorDesc, pin) == offsetof(periph_sensor_desc, gpio) &&
              offsetof(SensorDesc, param) == offsetof(periph_sensor_desc, param));
static_assert(SENSOR_CMD_ADD == PERIPH_SENSOR_ADD && SENSOR_CMD_DEL == PERIPH_SENSOR_DEL &&
              SENSOR_CMD_START == PERIPH_SENSOR_START && SENSOR_CMD_STOP == PERIPH_SENSOR_STOP);
static_assert(SENSOR_PULL_UP == PERIPH_SENSOR_PULL_UP && SENSOR_PULL_DOWN == PERIPH_SENSOR_PULL_DOWN);

namespace {

constexpr const char *kSensorDevice = "/dev/sensor";

// Sensors registered with the driver and not yet removed, in this process.
int sensor_num = 0;

// The requests are plain numbers, their argument an address or an integer.
int request(int fd, int command, unsigned long argument) {
    return ::ioctl(fd, static_cast<unsigned long>(command), argument);
}

int request(int fd, int command, SensorDesc *sensor) { return ::ioctl(fd, static_cast<unsigned long>(command), sensor); }

// A failed initialisation does not hand the descriptor back, so it is
// closed here: the caller could not close it.
int failInit(int fd) {
    // The errno of the request that failed, whatever closing does to it
    // (a preload's close may run requests of its own).
    const int error = errno;
    ::close(fd);
    periph::keepErrno(error);
    return -1;
}

} // namespace

PERIPH_API int sensorInit(SensorDesc *sensors, int count) {
    periph::emptyLastError();
    if (sensors == nullptr && count > 0) {
        periph::recordError("Fail to add sensor: the sensor array is null (count %d)", count);
        return -1;
    }
    const int fd = ::open(kSensorDevice, O_RDONLY);
    if (fd < 0) {
        periph::recordError("Fail to open %s", kSensorDevice);
        return -1;
    }
    for (int index = 0; index < count; ++index) {
        SensorDesc &sensor = sensors[index];
        sensor.pin = pintoGPIO(sensor.pin);
        if (sensor.pin == -1) {
            return failInit(fd);
        }
        if (request(fd, SENSOR_CMD_ADD, &sensor) == -1) {
            periph::recordError("Fail to add sensor");
            return failInit(fd);
        }
        ++sensor_num;
    }
    if (request(fd, SENSOR_CMD_START, 0UL) == -1) {
        periph::recordError("Fail to start sensor");
        return failInit(fd);
    }
    return fd;
}

PERIPH_API int sensorRead(int fd, void *buffer, int length) {
    periph::emptyLastError();
    const ssize_t got = ::read(fd, buffer, static_cast<std::size_t>(length));
    if (got < 0) {
        periph::recordError("Fail to read sensor");
        return -1;
    }
    return static_cast<int>(got);
}

PERIPH_API int sensorDeinit(int fd) {
    periph::emptyLastError();
    if (request(fd, SENSOR_CMD_STOP, 0UL) == -1) {
        periph::recordError("Fail to stop sensor");
    }
    while (sensor_num > 0) {
        if (request(fd, SENSOR_CMD_DEL, static_cast<unsigned long>(sensor_num)) == -1) {
            periph::recordError("Fail to delete sensor");
        }
        --sensor_num;
    }
    return ::close(fd);
}
