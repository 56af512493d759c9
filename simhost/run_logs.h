// What skyweave-sim writes for other programs: the track log (JSON lines, one per frame), the
// status snapshot (JSON, replaced atomically) and the data-reference dump (JSON). The
// simulator's single-byte texts appear in them as Latin-1.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "simhost/simulator.h"

namespace simhost {

// One line per frame: {"t", "wall", "lat", "lon", "el", "planes": [...]} where each entry of
// planes is a multiplayer aircraft that the plug-in placed, or the scenery moved, during the
// frame: its position as the plug-in wrote it ("lat", "lon", "el", which the simulator itself
// derives from "x", "y", "z"), and its local position turned into world coordinates with this
// simulator's frame ("world_lat", "world_lon", "world_el").
class TrackLog {
 public:
  // Throws std::runtime_error when the file cannot be created.
  explicit TrackLog(const std::filesystem::path& file);
  void record(Simulator& sim);

 private:
  std::ofstream out_;
  std::array<std::uint64_t, 20> seenVersions_{};
};

// Writes the snapshot to file via a temporary file and a rename; throws std::runtime_error.
void writeStatus(const std::filesystem::path& file, Simulator& sim);
// Writes every data reference: name to number, or to an array for array references.
void writeDump(const std::filesystem::path& file, Simulator& sim);

}  // namespace simhost
