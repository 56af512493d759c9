// The live view of a run, once a second: a progress bar, then for each pilot its callsign and
// status line and the aircraft it sees (slot, callsign, model name) with the distance between
// where it shows each one and where that aircraft really is at that moment, and its display
// quality over the last kDisplayWindowSeconds (display_quality.h).
#pragma once

#include <cstdio>
#include <string>

#include "flight_run.h"

namespace skyweave::demo {

// The table's text, one line per pilot and per aircraft seen, for a run `elapsedSeconds` into it.
std::string liveTable(const FlightRun& run, double elapsedSeconds);

// Shows the table on a terminal in place, redrawn each call; elsewhere (a log, a pipe) it
// prints the whole table only every kLogIntervalSeconds so the log stays readable.
class LiveTable {
 public:
  static constexpr double kLogIntervalSeconds = 10.0;
  static constexpr double kDisplayWindowSeconds = 10.0;

  explicit LiveTable(std::FILE* out);
  void show(const FlightRun& run, double elapsedSeconds);

 private:
  std::FILE* out_;
  bool terminal_;
  int linesShown_ = 0;
  double lastLoggedSeconds_ = -kLogIntervalSeconds;
};

}  // namespace skyweave::demo
