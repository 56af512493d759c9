#include "inbound/aircraft_models.h"

#include "aircraft/multiplayer_aircraft.h"
#include "inbound/model_matching.h"
#include "inbound/model_path.h"
#include "shell/host_api.h"
#include "shell/host_paths.h"
#include "shell/session_state.h"
#include "wire/client_messages.h"
#include "wire/file_system.h"
#include "wire/pattern.h"
#include "wire/server_records.h"

namespace skyweave {
namespace {

// The file name between the last "/" and its first ".acf" ending, in any letter case.
std::string modelNameOf(std::string_view path) {
  static const Pattern modelName(R"(^.*\/(.*?)\.[aA][cC][fF])", Pattern::Mode::Consume);
  std::string name;
  modelName.consume(path, &name);
  return name;
}

}  // namespace

void applyModelRecord(int number, std::string_view payload) {
  if (number >= kSlotCount) {
    return;
  }
  if (payload == kBlank) {
    planeModelNames[number].clear();
    cancelModelMatch(number);
    return;
  }
  std::string name = modelNameOf(payload);
  const bool changed = name != planeModelNames[number];
  if (changed) {
    planeModelNames[number] = std::move(name);
  }
  if (number == XPLM_USER_AIRCRAFT || !changed) {
    return;
  }
  cancelModelMatch(number);
  if (namesAircraftFileInsideFolder(payload) && loadModel(number, payload)) {
    return;
  }
  // The file name alone leads only to a file of this simulator's own Aircraft folder, so a path
  // that may not be loaded as it stands may still be matched.
  if (preferences.modelMatching != 0 && hasAircraftEnding(pathParts(payload).back())) {
    matchModelByFileName(number, payload);
  }
}

bool loadModel(int slot, std::string_view path) {
  // The simulator loads models by full path.
  std::string fullPath = inSimulatorFolder(path);
  if (!isRegularFile(fullPath)) return false;
  loadAircraftModel(slot, std::move(fullPath));
  return true;
}

}  // namespace skyweave
