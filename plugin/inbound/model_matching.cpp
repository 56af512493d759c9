/*
 * Drives the aircraft index through three states. It is NotBuilt until the first request starts
 * the walk, Walking while the flight loop steps it, and Built afterwards. While it is not built,
 * each request records its slot's relayed path, the newest replacing any older one; when the walk
 * ends, every waiting slot is given its best match. forgetModelMatching returns everything to
 * NotBuilt.
 */
#include "inbound/model_matching.h"

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "inbound/aircraft_folder_walk.h"
#include "inbound/aircraft_index.h"
#include "inbound/aircraft_models.h"
#include "shell/host_paths.h"
#include "wire/server_records.h"

namespace skyweave {
namespace {

// The walk's share of a frame: a millisecond keeps it out of sight at any frame rate.
constexpr std::chrono::microseconds kStepBudget{1000};
// A negative return asks the simulator to call the flight loop again on the next frame.
constexpr float kEveryFrame = -1.0f;
constexpr float kIdleIntervalSeconds = 0.25f;

enum class IndexState { NotBuilt, Walking, Built };

IndexState indexState = IndexState::NotBuilt;
AircraftFolderWalk aircraftWalk;
AircraftIndex aircraftIndex;
// The relayed path each slot waits for the walk to find; empty when it waits for nothing.
std::array<std::string, kSlotCount> awaitedPaths;

void loadBestMatch(int slot, std::string_view relayedPath) {
  // With no match the slot keeps the model it already has.
  if (const std::optional<std::string> path = aircraftIndex.bestMatch(relayedPath)) {
    loadModel(slot, *path);
  }
}

}  // namespace

void matchModelByFileName(int slot, std::string_view relayedPath) {
  if (indexState == IndexState::Built) {
    // Clears the path so the slot no longer shows as waiting.
    awaitedPaths[slot].clear();
    loadBestMatch(slot, relayedPath);
    return;
  }
  awaitedPaths[slot] = relayedPath;
  if (indexState == IndexState::NotBuilt) {
    aircraftWalk.start(inSimulatorFolder(""), kAircraftFolder);
    indexState = IndexState::Walking;
  }
}

void cancelModelMatch(int slot) { awaitedPaths[slot].clear(); }

void forgetModelMatching() {
  // A fresh walk drops whatever progress the old one had made.
  aircraftWalk = AircraftFolderWalk();
  aircraftIndex.clear();
  for (std::string& path : awaitedPaths) path.clear();
  indexState = IndexState::NotBuilt;
}

float walkAircraftFolder(float, float, int, void*) {
  if (indexState != IndexState::Walking) return kIdleIntervalSeconds;
  std::vector<std::string> found;
  // Stops at about a millisecond from now; the paths found in the step are added to the index at
  // once.
  const bool finished = aircraftWalk.step(std::chrono::steady_clock::now() + kStepBudget, found);
  for (std::string& path : found) aircraftIndex.add(std::move(path));
  if (!finished) return kEveryFrame;
  indexState = IndexState::Built;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (awaitedPaths[slot].empty()) continue;
    loadBestMatch(slot, awaitedPaths[slot]);
    awaitedPaths[slot].clear();
  }
  return kIdleIntervalSeconds;
}

}  // namespace skyweave
