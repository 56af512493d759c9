// Windows' own random number generator, through its CNG interface (bcrypt).
#include <windows.h>
// After windows.h, which bcrypt.h builds on.
#include <bcrypt.h>

#include "shell/random_source.h"

namespace skyweave {

std::uint16_t randomSixteenBits() {
  std::uint16_t value = 0;
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    value = static_cast<std::uint16_t>(now.QuadPart ^ GetCurrentProcessId());
  }
  return value;
}

}  // namespace skyweave
