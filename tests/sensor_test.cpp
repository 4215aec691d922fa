// SPDX-License-Identifier: MIT
// The sensor client through the real /dev/sensor path, against the model of
// the sensor driver on the virtual board.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device_nodes.h"
#include "periph.h"
#include "sensor_driver_model.h"
#include "sensor_requests.h"

using namespace std::string_literals;
using periphsim::SensorDriverModel;
using Requests = std::vector<std::string>;

namespace {

// The virtual board (GPIO base 0) with its sensor driver.
class SensorBoard : public testing::Test {
protected:
    void SetUp() override {
        testbed_.setCompatible("periph,virtual-board\0"s);
        testbed_.addGpioChip("periph-virtual-gpio", 0, 54);
        ASSERT_EQ(boardInit(), 0) << getLastError();
        nodesBefore_ = openDeviceNodes();
    }
    void TearDown() override {
        // Whatever happened, sensorDeinit leaves the count at 0 for the next test.
        const int fd = ::open("/dev/sensor", O_RDONLY);
        sensorDeinit(fd);
        EXPECT_EQ(openDeviceNodes(), nodesBefore_) << "a descriptor was left open";
    }

    periphsim::Testbed testbed_;
    SensorDriverModel driver_{testbed_};
    SensorRequests requests_{driver_};
    int nodesBefore_ = 0;
};

TEST_F(SensorBoard, RegistersStartsAndTakesEverythingDown) {
    SensorDesc sensors[3] = {{11, 100}, {13, 200}, {15, 300}};
    setLastError("left over");
    const int fd = sensorInit(sensors, 3);
    ASSERT_GE(fd, 0) << getLastError();
    EXPECT_STREQ(getLastError(), "");
    EXPECT_EQ(sensors[0].pin, 17);
    EXPECT_EQ(sensors[1].pin, 27);
    EXPECT_EQ(sensors[2].pin, 22);
    EXPECT_EQ(sensors[2].param, 300u) << "param passed through untouched";
    EXPECT_EQ(requests_.seen(), (Requests{"add 17", "add 27", "add 22", "start"}));
    ASSERT_EQ(driver_.sensors().size(), 3u);
    EXPECT_EQ(driver_.sensors()[1].param, 200u);

    EXPECT_EQ(sensorDeinit(fd), 0);
    EXPECT_EQ(requests_.seen(),
              (Requests{"add 17", "add 27", "add 22", "start", "stop", "delete 3", "delete 2", "delete 1"}));
    EXPECT_TRUE(driver_.sensors().empty());
}

TEST_F(SensorBoard, ReadsHandTheDriversBytesThrough) {
    SensorDesc sensors[2] = {{11, 0}, {13, 0}};
    const int fd = sensorInit(sensors, 2);
    ASSERT_GE(fd, 0) << getLastError();
    driver_.setLevel(27, 1);
    std::int32_t records[6] = {-7, -7, -7, -7, -7, -7};
    EXPECT_EQ(sensorRead(fd, records, sizeof records), 16);
    EXPECT_EQ(records[0], 17);
    EXPECT_EQ(records[1], 0);
    EXPECT_EQ(records[2], 27);
    EXPECT_EQ(records[3], 1);
    EXPECT_EQ(records[4], -7) << "nothing past what the driver delivered";
    EXPECT_EQ(sensorRead(fd, records, 12), 8) << "whole records only";
    EXPECT_EQ(sensorRead(fd, records, 0), 0) << "a zero length still reads";
    driver_.failRequest(SensorDriverModel::kRead, EIO);
    setLastError("left over");
    EXPECT_EQ(sensorRead(fd, records, sizeof records), -1);
    EXPECT_STREQ(getLastError(), "Fail to read sensor");
    EXPECT_EQ(sensorRead(-1, records, sizeof records), -1);
    EXPECT_EQ(sensorDeinit(fd), 0);
}

// A button to ground on an open line reads as its pull until a level is
// set: 1 with the pull-up, 0 with the pull-down.
TEST_F(SensorBoard, AnOpenButtonReadsAsItsPull) {
    SensorDesc sensors[2] = {{11, SENSOR_PULL_UP}, {13, SENSOR_PULL_DOWN}};
    const int fd = sensorInit(sensors, 2);
    ASSERT_GE(fd, 0) << getLastError();
    std::int32_t records[4] = {};
    ASSERT_EQ(sensorRead(fd, records, sizeof records), 16);
    EXPECT_EQ(records[1], 1) << "pulled up";
    EXPECT_EQ(records[3], 0) << "pulled down";
    driver_.setLevel(17, 0); // pressed
    ASSERT_EQ(sensorRead(fd, records, sizeof records), 16);
    EXPECT_EQ(records[1], 0);
    EXPECT_EQ(sensorDeinit(fd), 0);
}

TEST_F(SensorBoard, APinWithoutGpioStopsTheRegistration) {
    SensorDesc sensors[3] = {{11, 0}, {1, 0}, {13, 0}}; // pin 1 is 3.3 V
    setLastError("left over");
    EXPECT_EQ(sensorInit(sensors, 3), -1);
    EXPECT_STREQ(getLastError(), "pintoGPIO(1): connector pin 1 is 3.3 V power, not a GPIO")
        << "the pin map's reason is the message";
    EXPECT_EQ(sensors[0].pin, 17);
    EXPECT_EQ(sensors[1].pin, -1);
    EXPECT_EQ(sensors[2].pin, 13) << "records after it keep their connector pin";
    EXPECT_EQ(requests_.seen(), (Requests{"add 17"})) << "no start";
    EXPECT_EQ(openDeviceNodes(), nodesBefore_) << "the descriptor the caller never got is closed";
    // The sensor registered before stays counted, though closing the
    // descriptor freed it in the driver: the next deinit's delete finds
    // nothing there.
    const int fd = ::open("/dev/sensor", O_RDONLY);
    EXPECT_EQ(sensorDeinit(fd), 0);
    EXPECT_EQ(requests_.seen(), (Requests{"add 17", "stop", "delete 1 (failed)"}));
}

TEST_F(SensorBoard, EachFailingRequestWithItsMessageAndOutcome) {
    struct Case {
        const char *name;
        unsigned long failing;
        int initResult;             // -1, or 0 for a descriptor
        const char *initMessage;
        std::int32_t pins[3];       // after sensorInit
        Requests requests;          // the whole run, init and deinit
        const char *deinitMessage;
    };
    const Case cases[] = {
        {"add", SensorDriverModel::kAdd, -1, "Fail to add sensor", {17, 13, 15}, {"add 17 (failed)", "stop"}, ""},
        {"start", SensorDriverModel::kStart, -1, "Fail to start sensor", {17, 27, 22},
         {"add 17", "add 27", "add 22", "start (failed)", "stop", "delete 3 (failed)", "delete 2 (failed)",
          "delete 1 (failed)"},
         "Fail to delete sensor"},
        {"stop", SensorDriverModel::kStop, 0, "", {17, 27, 22},
         {"add 17", "add 27", "add 22", "start", "stop (failed)", "delete 3", "delete 2", "delete 1"},
         "Fail to stop sensor"},
        {"delete", SensorDriverModel::kDelete, 0, "", {17, 27, 22},
         {"add 17", "add 27", "add 22", "start", "stop", "delete 3 (failed)", "delete 2 (failed)",
          "delete 1 (failed)"},
         "Fail to delete sensor"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        periphsim::Testbed testbed;
        testbed.setCompatible("periph,virtual-board\0"s);
        testbed.addGpioChip("periph-virtual-gpio", 0, 54);
        ASSERT_EQ(boardInit(), 0);
        SensorDriverModel driver(testbed);
        SensorRequests requests(driver);
        driver.failRequest(c.failing, EIO);
        SensorDesc sensors[3] = {{11, 0}, {13, 0}, {15, 0}};
        const int fd = sensorInit(sensors, 3);
        EXPECT_EQ(fd < 0 ? -1 : 0, c.initResult);
        EXPECT_STREQ(getLastError(), c.initMessage);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sensors[i].pin, c.pins[i]) << "record " << i;
        }
        // After a failed init, closing its descriptor freed the sensors
        // registered so far; they stay counted, so a deinit through a
        // descriptor of the caller's own deletes them in vain.
        const int closeWith = fd >= 0 ? fd : ::open("/dev/sensor", O_RDONLY);
        EXPECT_EQ(sensorDeinit(closeWith), 0);
        EXPECT_STREQ(getLastError(), c.deinitMessage);
        EXPECT_EQ(requests.seen(), c.requests);
    }
}

TEST_F(SensorBoard, DeinitWithNoSensorsOnlyStopsAndCloses) {
    const int fd = sensorInit(nullptr, 0);
    ASSERT_GE(fd, 0) << "a count of 0 registers nothing and still starts";
    EXPECT_EQ(sensorDeinit(fd), 0);
    EXPECT_EQ(requests_.seen(), (Requests{"start", "stop"}));
}

TEST_F(SensorBoard, DeinitOnAClosedDescriptorStillEndsAtZero) {
    SensorDesc sensors[2] = {{11, 0}, {13, 0}};
    const int fd = sensorInit(sensors, 2);
    ASSERT_GE(fd, 0);
    // Closed under a number no other descriptor takes meanwhile: a freed
    // low number may go at once to a descriptor of umockdev's thread.
    const int closed = ::fcntl(fd, F_DUPFD_CLOEXEC, 1000);
    ASSERT_GE(closed, 1000);
    ASSERT_EQ(::close(fd), 0);
    ASSERT_EQ(::close(closed), 0);
    errno = 0;
    EXPECT_EQ(sensorDeinit(closed), -1) << "the close fails";
    EXPECT_STREQ(getLastError(), "Fail to delete sensor") << "the last reported failure";
    // The count reached 0: the next set starts from scratch.
    const int again = sensorInit(nullptr, 0);
    ASSERT_GE(again, 0);
    EXPECT_EQ(sensorDeinit(again), 0);
    EXPECT_EQ(requests_.seen(), (Requests{"add 17", "add 27", "start", "start", "stop"}));
}

TEST_F(SensorBoard, NullArrayWithAPositiveCountFailsWithAMessage) {
    EXPECT_EQ(sensorInit(nullptr, 2), -1);
    EXPECT_STREQ(getLastError(), "Fail to add sensor: the sensor array is null (count 2)");
    EXPECT_TRUE(requests_.seen().empty()) << "the device was not even opened";
}

TEST(Sensor, MissingDeviceFailsToOpen) {
    periphsim::Testbed testbed; // no /dev/sensor
    SensorDesc sensors[1] = {{11, 0}};
    EXPECT_EQ(sensorInit(sensors, 1), -1);
    EXPECT_STREQ(getLastError(), "Fail to open /dev/sensor");
    EXPECT_EQ(sensors[0].pin, 11) << "nothing converted before the device is open";
}

} // namespace
