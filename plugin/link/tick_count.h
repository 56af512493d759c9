// The system's millisecond tick count, which position reports carry as their time stamps
// (tick_count_posix.cpp, tick_count_windows.cpp).
#pragma once

#include <cstdint>

namespace skyweave {

// Milliseconds since the system started, as an unsigned 32-bit count that wraps.
std::uint32_t tickCountMilliseconds();

}  // namespace skyweave
