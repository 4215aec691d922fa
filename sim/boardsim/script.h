// SPDX-License-Identifier: MIT
// Timed actions for a headless run. One action a line:
//
//   TIME ACTION [ARGUMENT...]      TIME in milliseconds after the program started
//
//   press KEY | release KEY        KEY: F1 F2 F3 F4 F5 (F5 = the fifth key), or the
//                                  plate's select right down up left (the same keys)
//   hold KEY MS                    press, and release MS milliseconds later
//   unplug DISPLAY | replug DISPLAY | powercycle DISPLAY     DISPLAY: keys, plain,
//                                  or a --display NAME
//   unplug DISPLAY after N | powercycle DISPLAY after N      the same, just before
//                                  the display's bus serves its Nth transfer from then
//                                  (0: the next), whatever the time
//   nack DISPLAY N                 the next N transfers on that display's bus fail
//   noise DISPLAY N MS [flip]      for MS milliseconds, one transfer in N to that
//                                  display fails (at random, the same each run), or
//                                  with flip has one bit of one byte flipped instead
//   corrupt DISPLAY flip BYTE MASK [after N] | corrupt DISPLAY drop BYTE [after N] |
//   corrupt DISPLAY cut BYTE [after N]   the display's next transfer (or its Nth from
//                                  then) has data byte BYTE (0: the first after the
//                                  address) with the bits of MASK flipped, lost, or
//                                  is cut by a NACK after BYTE bytes
//   sensor PIN LEVEL               the sensor on connector pin PIN reads LEVEL (0 or 1)
//   bounce PIN LEVEL EDGES MS      a bouncing contact: EDGES edges within MS ms, the
//                                  last to LEVEL
//   sensorfail REQUEST on|off      the sensor driver fails (or answers again) add,
//                                  delete, start, stop or read
//   snapshot FILE                  SVG picture of the displays now
//   quit                           end the program and the run
//
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace boardsim {

struct Action {
    enum class Kind {
        Press, Release, Unplug, Replug, PowerCycle, Nack, Noise, Corrupt, Sensor, SensorFail, Snapshot, Quit
    };
    std::int64_t atMs;
    Kind kind;
    int key = -1;            // 0..4 for the key actions
    std::string display;     // a display's name
    int count = 0;           // nack; noise: one transfer in `count` fails
    int afterTransfers = -1; // unplug, powercycle, corrupt: after this many transfers (-1: now)
    std::int64_t durationMs = 0; // noise
    bool flips = false;      // noise: corrupts instead of failing
    std::string corruption;  // corrupt: flip, drop or cut
    int byte = 0, mask = 0;  // corrupt: the data byte, and flip's bits
    int pin = 0, level = 0;  // sensor
    std::string request;     // sensorfail: add, delete, start, stop, read (level: 1 = fail)
    std::string file;        // snapshot
};

// The actions in time order; nullopt with `error` naming the line on a mistake.
// `displays`: the names the board's displays go by.
std::optional<std::vector<Action>> parseScript(const std::string &text, const std::vector<std::string> &displays,
                                               std::string &error);

// "F1".."F5" -> 0..4, else -1.
int keyIndex(const std::string &name);
const char *keyName(int key);

} // namespace boardsim
