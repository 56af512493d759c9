// What skyweave-sim writes for other programs: the track log (JSON lines, one per frame), the
// status snapshot (JSON, replaced atomically) and the data-reference dump (JSON). The
// simulator's single-byte texts appear in them as Latin-1.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "simhost/simulator.h"

namespace simhost {

// One line per frame: {"t", "wall", "lat", "lon", "el", "psi", "the", "phi", "planes": [...]}
// with the user's true position and attitude, where each entry of planes is a multiplayer
// aircraft that the plug-in placed during the frame, or every placed one in a frame that shifted
// the scenery (their local positions now lie elsewhere in the world): its position as the
// plug-in wrote it ("lat", "lon", "el", which the simulator itself derives from "x", "y", "z"),
// its local position turned into world coordinates with this simulator's frame ("world_lat",
// "world_lon", "world_el"), and its attitude ("psi", "the", "phi"). Two lists appear when not
// empty: "did", the script actions carried out before the frame ({"wall", "do"}), and "texts",
// the texts drawn in the frame that no earlier frame drew. "wall" is the wall clock, which
// pilots in time namespaces of their own share.
class TrackLog {
 public:
  // Throws std::runtime_error when the file cannot be created.
  explicit TrackLog(const std::filesystem::path& file);
  // An action carried out now, written with the next frame.
  void noteAction(const std::string& action);
  void record(Simulator& sim);

 private:
  std::ofstream out_;
  std::array<std::uint64_t, 20> seenVersions_{};
  int seenShifts_ = 0;
  std::vector<std::pair<double, std::string>> actions_;  // wall time, action
  std::set<std::string> drawnTexts_;
};

// Writes the snapshot to file via a temporary file and a rename; throws std::runtime_error.
void writeStatus(const std::filesystem::path& file, Simulator& sim);
// Writes every data reference: name to number, or to an array for array references.
void writeDump(const std::filesystem::path& file, Simulator& sim);

}  // namespace simhost
