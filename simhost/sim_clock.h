// The simulated clock that every part of the simulator reads: frames run at a fixed rate and
// the time is the frame number divided by the rate, so it never drifts with rounding.
#pragma once

#include <cstdint>

namespace simhost {

struct SimClock {
  double framesPerSecond = 60.0;
  std::int64_t frame = 0;  // frames run so far
  double seconds() const { return static_cast<double>(frame) / framesPerSecond; }
  double frameSeconds() const { return 1.0 / framesPerSecond; }
};

}  // namespace simhost
