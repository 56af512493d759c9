/*
 * Indexes aircraft files by their lower-case file name. For a path relayed by another pilot, it
 * picks among the files of that name by the folder names both paths share, so that every run ends
 * on the same choice.
 */
#include "inbound/aircraft_index.h"

#include <algorithm>
#include <tuple>

#include "inbound/model_path.h"

namespace skyweave {
namespace {

// The lower-case folder names of a path: its parts but the last.
std::vector<std::string> folderNamesOf(std::string_view path) {
  // pop_back drops the file name, leaving only the folder names.
  std::vector<std::string_view> parts = pathParts(path);
  parts.pop_back();
  std::vector<std::string> names;
  for (std::string_view part : parts) names.push_back(asciiLower(part));
  return names;
}

// A folder name repeated in the candidate counts each time it appears. Example: for candidate
// "Aircraft/Laminar/C172/c172.acf" and relayed folders {x, laminar}, the count is 1.
std::size_t sharedFolderNames(std::string_view candidate,
                              const std::vector<std::string>& relayedFolders) {
  std::size_t shared = 0;
  for (const std::string& name : folderNamesOf(candidate)) {
    shared += std::find(relayedFolders.begin(), relayedFolders.end(), name) != relayedFolders.end();
  }
  return shared;
}

}  // namespace

void AircraftIndex::add(std::string path) {
  // Files that share a name in any letter case go under one key. Adding the same path twice keeps
  // both copies.
  pathsByName_[asciiLower(pathParts(path).back())].push_back(std::move(path));
}

std::optional<std::string> AircraftIndex::bestMatch(std::string_view relayedPath) const {
  const auto candidates = pathsByName_.find(asciiLower(pathParts(relayedPath).back()));
  // A key exists only once a path has been pushed under it, so a found entry is never empty, and
  // the dereference below is always valid.
  if (candidates == pathsByName_.end()) return std::nullopt;
  const std::vector<std::string> relayedFolders = folderNamesOf(relayedPath);
  // Ranked by more shared folder names, then fewer bytes, then byte order: the least rank wins.
  auto rank = [&](const std::string& path) {
    // The shared count is negated so that more shared folders gives the lesser rank. The tuple
    // then compares length, then bytes.
    return std::tuple(-static_cast<long>(sharedFolderNames(path, relayedFolders)), path.size(),
                      std::string_view(path));
  };
  return *std::min_element(
      candidates->second.begin(), candidates->second.end(),
      [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
}

}  // namespace skyweave
