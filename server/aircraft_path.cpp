/*
 * Turns an aircraft path reported by a pilot's simulator into one the relay may pass on. It
 * rewrites the separators to "/", cuts the path at its first whole "Aircraft" component, and falls
 * back to the bare file name when there is no such component or a ".." follows it.
 */
#include "aircraft_path.h"

#include <algorithm>

namespace skyweave::server {

namespace {

constexpr std::string_view kFolder = "Aircraft";

bool climbsOut(std::string_view path) {
  // Using "<=" checks a trailing empty component as well; "Aircraft/../x" splits into "Aircraft",
  // "..", "x" and returns true.
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string fileNameOf(std::string_view path) {
  // With no "/", rfind returns npos, and npos + 1 wraps to 0, so the whole path is the name.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return name == "." || name == ".." ? std::string() : std::string(name);
}

}  // namespace

std::string relayableAircraftPath(std::string_view reportedPath) {
  std::string path(reportedPath);
  const bool hasSlashOrBackslash = path.find_first_of("/\\") != std::string::npos;
  // "HD:Aircraft:c172.acf" has neither separator, so ":" becomes "/"; in "C:\Sim\Aircraft\c.acf"
  // the backslashes are rewritten and the drive colon is kept.
  const char foreignSeparator = hasSlashOrBackslash ? '\\' : ':';
  std::replace(path.begin(), path.end(), foreignSeparator, '/');

  for (std::size_t at = path.find(kFolder); at != std::string::npos;
       at = path.find(kFolder, at + 1)) {
    const bool startsComponent = at == 0 || path[at - 1] == '/';
    const std::size_t end = at + kFolder.size();
    const bool endsComponent = end == path.size() || path[end] == '/';
    if (!startsComponent || !endsComponent) continue;
    const std::string_view fromFolder = std::string_view(path).substr(at);
    // "C:/Sim/Aircraft/Laminar/c172/c172.acf" gives "Aircraft/Laminar/c172/c172.acf".
    return climbsOut(fromFolder) ? fileNameOf(path) : std::string(fromFolder);
  }
  return fileNameOf(path);
}

}  // namespace skyweave::server
