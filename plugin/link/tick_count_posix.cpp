// The monotonic clock, which counts from the system's start.
#include <time.h>

#include "link/tick_count.h"

namespace skyweave {

std::uint32_t tickCountMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace skyweave
