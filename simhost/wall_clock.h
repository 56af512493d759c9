// The wall clock, for the logs that other programs compare: pilots on one machine may each run
// in a time namespace of their own, which shifts the monotonic clocks but not this one, so it is
// the clock their logs share. Nothing paces by it: it may step.
#pragma once

#include <time.h>

namespace simhost {

inline double wallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace simhost
