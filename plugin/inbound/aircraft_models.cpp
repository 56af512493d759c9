#include "inbound/aircraft_models.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "aircraft/multiplayer_aircraft.h"
#include "inbound/server_records.h"
#include "link/client_messages.h"
#include "shell/host_api.h"
#include "shell/pattern.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

// The file name between the last "/" and its first ".acf" ending, in any letter case.
std::string modelNameOf(std::string_view path) {
  static const Pattern modelName(R"(^.*\/(.*?)\.[aA][cC][fF])", Pattern::Mode::Consume);
  std::string name;
  modelName.consume(path, &name);
  return name;
}

// A relayed path ("Aircraft/...") names a file inside the simulator's folder, which is the
// working folder; the simulator loads models by full path.
std::string fullHostPath(std::string_view path) {
  std::filesystem::path hostPath(toHostPath(path));
  if (hostPath.is_relative()) {
    std::error_code error;
    const auto base = std::filesystem::current_path(error);
    if (!error) {
      hostPath = base / hostPath;
    }
  }
  return hostPath.string();
}

bool isPresent(const std::string& path) { return std::ifstream(path).is_open(); }

// A relayed path names a file below the simulator's folder; one that climbs out of it with ".."
// could make the simulator load any file on the pilot's disk.
bool leavesSimulatorFolder(std::string_view path) {
  for (const auto& part : std::filesystem::path(path)) {
    if (part == "..") {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string toHostPath(std::string_view path) {
  const std::string_view separator = XPLMGetDirectorySeparator();
  std::string result(path);
  if (separator.starts_with('/')) {
    return result;
  }
  for (std::size_t at = result.find('/'); at != std::string::npos;
       at = result.find('/', at + separator.size())) {
    result.replace(at, 1, separator);
  }
  return result;
}

void applyModelRecord(int number, std::string_view payload) {
  if (number >= kSlotCount) {
    return;
  }
  if (payload == kBlank) {
    planeModelNames[number].clear();
    return;
  }
  std::string name = modelNameOf(payload);
  const bool changed = name != planeModelNames[number];
  if (changed) {
    planeModelNames[number] = std::move(name);
  }
  if (number == XPLM_USER_AIRCRAFT || !changed || leavesSimulatorFolder(payload)) {
    return;
  }
  std::string path = fullHostPath(payload);
  if (isPresent(path)) {
    loadAircraftModel(number, std::move(path));
  }
}

}  // namespace skyweave
