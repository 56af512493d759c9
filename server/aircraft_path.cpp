#include "aircraft_path.h"

#include <algorithm>

namespace skyweave::server {

std::string relayableAircraftPath(std::string_view reportedPath) {
  std::string path(reportedPath);
  const bool hasSlashOrBackslash = path.find_first_of("/\\") != std::string::npos;
  const char foreignSeparator = hasSlashOrBackslash ? '\\' : ':';
  std::replace(path.begin(), path.end(), foreignSeparator, '/');

  constexpr std::string_view kFolder = "Aircraft";
  for (std::size_t at = path.find(kFolder); at != std::string::npos;
       at = path.find(kFolder, at + 1)) {
    const bool startsComponent = at == 0 || path[at - 1] == '/';
    const std::size_t end = at + kFolder.size();
    const bool endsComponent = end == path.size() || path[end] == '/';
    if (startsComponent && endsComponent) return path.substr(at);
  }
  return path;
}

}  // namespace skyweave::server
