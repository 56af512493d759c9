// The aircraft files this simulator holds, by file name, and the one among them that best stands
// in for an aircraft file another pilot keeps elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skyweave {

class AircraftIndex {
 public:
  // Adds the aircraft file at path, relative to the simulator's folder, with "/" separators.
  void add(std::string path);
  void clear() { pathsByName_.clear(); }

  // The file named as the last part of relayedPath, in any letter case. Among several, the one
  // with the most folder names that relayedPath also has (in any letter case), then the shortest
  // path, then the first in byte order: every run chooses alike, whatever order the files were
  // found in. Nothing when no file has the name.
  std::optional<std::string> bestMatch(std::string_view relayedPath) const;

 private:
  std::unordered_map<std::string, std::vector<std::string>> pathsByName_;  // lower-case name
};

}  // namespace skyweave
