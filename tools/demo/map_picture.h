// The map of a run: every shown aircraft's true track as a line, and each pilot's view of the
// others (and a crew member's view of its own aircraft) as rings in that observer's colour,
// nested by observer so that coinciding views all stay visible; the boundary between the
// one-degree cells, where a pilot left, a scale and a legend.
#pragma once

#include <filesystem>

#include "flight_run.h"
#include "track_analysis.h"

namespace skyweave::demo {

// Writes the map as a PNG. Throws std::runtime_error when it cannot be written.
void drawMap(const FlightRun& run, const TrackAnalysis& analysis,
             const std::filesystem::path& file);

}  // namespace skyweave::demo
