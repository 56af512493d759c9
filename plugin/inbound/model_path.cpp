/*
 * Checks relayed aircraft paths one text at a time, splitting them at either separator and
 * comparing endings in any letter case.
 */
#include "inbound/model_path.h"

#include <algorithm>

namespace skyweave {
namespace {

constexpr std::string_view kSeparators = "/\\";
constexpr std::string_view kAircraftEnding = ".acf";

bool isSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }

bool climbsOut(std::string_view path) {
  const std::vector<std::string_view> parts = pathParts(path);
  return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

}  // namespace

bool namesAircraftFileInsideFolder(std::string_view path) {
  return !path.empty() && !isSeparator(path.front()) &&
         path.find_first_of(std::string_view(":\0", 2)) == std::string_view::npos &&
         !climbsOut(path) && hasAircraftEnding(path);
}

std::vector<std::string_view> pathParts(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t partStart = 0;
  // Running to size pushes the last part too: "a//b" gives "a", "", "b", and a trailing separator
  // gives an empty last part.
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at == path.size() || isSeparator(path[at])) {
      parts.push_back(path.substr(partStart, at - partStart));
      partStart = at + 1;
    }
  }
  return parts;
}

bool hasAircraftEnding(std::string_view name) {
  return name.size() >= kAircraftEnding.size() &&
         asciiLower(name.substr(name.size() - kAircraftEnding.size())) == kAircraftEnding;
}

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only ASCII letters change; every other byte is kept as it is.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace skyweave
