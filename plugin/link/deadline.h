// A point in time by which a blocking step of the session's opening must have ended.
#pragma once

#include <algorithm>
#include <chrono>

namespace skyweave {

using Deadline = std::chrono::steady_clock::time_point;

// Whole milliseconds left until deadline, rounded up; 0 once it has passed.
inline int millisecondsUntil(Deadline deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace skyweave
