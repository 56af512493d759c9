// Which aircraft paths of model records the simulator may be asked to load. Every pilot on a
// relay names the path that the pilots near it load, so a path is trusted only as far as these
// checks go.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skyweave {

// True when path names an aircraft file inside the simulator's folder on any platform: relative
// (no root, no "//host" or "\\host" form, no drive or stream ":"), with no ".." part ("/" and
// "\" both count as separators), ending in ".acf" in any letter case.
bool namesAircraftFileInsideFolder(std::string_view path);

// True when name ends in ".acf" in any letter case.
bool hasAircraftEnding(std::string_view name);

// The parts of path between its separators ("/" and "\" both count), empty ones included.
std::vector<std::string_view> pathParts(std::string_view path);

// text with the letters A to Z in lower case, for names that compare in any letter case.
std::string asciiLower(std::string_view text);

}  // namespace skyweave
