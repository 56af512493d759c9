// Random numbers from the system's own source (random_source_posix.cpp,
// random_source_windows.cpp), for what must differ between two pilots who start together.
#pragma once

#include <cstdint>

namespace skyweave {

// Sixteen random bits. Where the system's source cannot serve them, the clock's finest digits
// mixed with the process number stand in.
std::uint16_t randomSixteenBits();

}  // namespace skyweave
