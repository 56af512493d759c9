// A monotonic clock in seconds with sub-millisecond resolution, which datagrams are stamped with
// at their read and frames are placed by (monotonic_clock_posix.cpp, monotonic_clock_windows.cpp).
// Its zero is arbitrary: only differences on one machine mean anything.
#pragma once

namespace skyweave {

double monotonicSeconds();

}  // namespace skyweave
