// Which aircraft paths of model records the simulator may be asked to load. Every pilot on a
// relay names the path that the pilots near it load, so a path is trusted only as far as these
// checks go.
#pragma once

#include <string_view>

namespace skyweave {

// True when path names an aircraft file inside the simulator's folder on any platform: relative
// (no root, no "//host" or "\\host" form, no drive or stream ":"), with no ".." part ("/" and
// "\" both count as separators), ending in ".acf" in any letter case.
bool namesAircraftFileInsideFolder(std::string_view path);

}  // namespace skyweave
