/*
 * Reads CLOCK_MONOTONIC and joins its seconds and nanoseconds into one double.
 */
#include <time.h>

#include "link/monotonic_clock.h"

namespace skyweave {

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace skyweave
