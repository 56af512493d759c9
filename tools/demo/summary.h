// The summary of a run: under weather, each pilot's connection, clocks and what the weather did
// to its packets; position reports sent and applied, the latency from an aircraft being
// at a position to another pilot showing it there (p50, p99, max), the largest position error,
// the same per observer, each pilot's display quality and TCP figures (display_quality.h), the
// aircraft models each pilot showed (loaded from its own folder by the sender's path or found
// there by file name, or kept as the default), how each simulator ended, and where the pictures
// are.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "flight_run.h"
#include "track_analysis.h"

namespace skyweave::demo {

struct Picture {
  std::filesystem::path file;
  std::string shows;
};

std::string summaryText(const FlightRun& run, const TrackAnalysis& analysis,
                        const std::vector<Picture>& pictures);

}  // namespace skyweave::demo
