// SPDX-License-Identifier: MIT
// The client side of the bus calibration: boardsim starts itself under the
// preload with these arguments, before the program, and its back-to-back
// transfers measure the shortest round trip through umockdev.
#pragma once

namespace boardsim {

inline constexpr const char *kMeasureRoundTrip = "--measure-round-trip";

// argv: boardsim --measure-round-trip BUS...; returns the exit status.
int measureRoundTrip(int argc, char **argv);

} // namespace boardsim
