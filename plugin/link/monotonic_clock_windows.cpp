// The performance counter: monotonic, and finer than the tick count's ten-odd milliseconds.
#include <windows.h>

#include "link/monotonic_clock.h"

namespace skyweave {

double monotonicSeconds() {
  static const double secondsPerCount = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1.0 / static_cast<double>(frequency.QuadPart);
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) * secondsPerCount;
}

}  // namespace skyweave
