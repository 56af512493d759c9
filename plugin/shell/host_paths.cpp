/*
 * Builds host-form paths from slash-separated ones: toHostPath swaps each "/" for the host's
 * directory separator, and inSimulatorFolder puts the simulator's system path in front, adding a
 * separator only when that path is non-empty and lacks a trailing one.
 */
#include "shell/host_paths.h"

#include <cstring>

#include "shell/host_api.h"

namespace skyweave {
namespace {

constexpr std::size_t kSystemPathBytes = 512;

}  // namespace

std::string toHostPath(std::string_view path) {
  const std::string_view separator = XPLMGetDirectorySeparator();
  std::string result(path);
  if (separator.starts_with('/')) {
    return result;
  }
  // The search resumes past the inserted separator, so "a/b" with ":" gives "a:b".
  for (std::size_t at = result.find('/'); at != std::string::npos;
       at = result.find('/', at + separator.size())) {
    result.replace(at, 1, separator);
  }
  return result;
}

std::string inSimulatorFolder(std::string_view path) {
  char folder[kSystemPathBytes] = "";
  XPLMGetSystemPath(folder);
  std::string full(folder, strnlen(folder, sizeof folder));
  const std::string_view separator = XPLMGetDirectorySeparator();
  if (!full.empty() && !full.ends_with(separator)) {
    full += separator;
  }
  return full + toHostPath(path);
}

std::filesystem::path fileInSimulatorFolder(std::string_view path) {
  const std::string full = inSimulatorFolder(path);
  return std::filesystem::path(std::u8string(full.begin(), full.end()));
}

}  // namespace skyweave
