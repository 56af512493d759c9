#include "inbound/model_path.h"

namespace skyweave {
namespace {

constexpr std::string_view kSeparators = "/\\";
constexpr std::string_view kAircraftEnding = ".acf";

bool isSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }

bool endsWithAircraftEnding(std::string_view path) {
  if (path.size() < kAircraftEnding.size()) return false;
  const std::string_view ending = path.substr(path.size() - kAircraftEnding.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char lower = ending[i] >= 'A' && ending[i] <= 'Z' ? ending[i] - 'A' + 'a' : ending[i];
    if (lower != kAircraftEnding[i]) return false;
  }
  return true;
}

bool climbsOut(std::string_view path) {
  std::size_t partStart = 0;
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at == path.size() || isSeparator(path[at])) {
      if (path.substr(partStart, at - partStart) == "..") return true;
      partStart = at + 1;
    }
  }
  return false;
}

}  // namespace

bool namesAircraftFileInsideFolder(std::string_view path) {
  return !path.empty() && !isSeparator(path.front()) &&
         path.find_first_of(std::string_view(":\0", 2)) == std::string_view::npos &&
         !climbsOut(path) && endsWithAircraftEnding(path);
}

}  // namespace skyweave
