// Where a pilot's files go in the output folder, and the pilot folder its simulator runs in:
// the aircraft tree, the preferences that reach the demo's server, and the script.
#pragma once

#include <filesystem>
#include <string>

#include "scenario.h"

namespace skyweave::demo {

struct PilotFiles {
  std::filesystem::path folder;      // the simulator's folder
  std::filesystem::path script;      // skyweave-sim script
  std::filesystem::path track;       // track log (JSON lines)
  std::filesystem::path status;      // status snapshot (JSON)
  std::filesystem::path screenshot;  // the last frame (PNG)
  std::filesystem::path log;         // the simulator's stdout and stderr
};

// The files of the named pilot under the output folder (nothing is created).
PilotFiles pilotFilesIn(const std::filesystem::path& output, const std::string& name);

// An absolute path of this machine as a program under Wine names it, on Wine's drive Z:, which
// is the machine's root folder ("Z:\tmp\demo" for "/tmp/demo"); and back: a path that a
// program under Wine wrote, as this machine names it (other text as it is).
std::string winePath(const std::filesystem::path& machinePath);
std::filesystem::path fromWinePath(std::string_view path);

// Lays out the pilot's files afresh: removes what an earlier run left, then writes the aircraft
// files the pilot has installed, the preferences file (connect at start-up to serverAddress,
// "HOST:PORT") and the script. Throws std::runtime_error when a file cannot be written.
void preparePilotFolder(const Scenario& scenario, const PilotPlan& pilot, const PilotFiles& files,
                        const std::string& serverAddress);

}  // namespace skyweave::demo
