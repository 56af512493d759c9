// The command line of skyweave-sim.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "simhost/simulator.h"

namespace simhost {

struct ProgramOptions {
  std::optional<std::filesystem::path> plugin;
  double seconds = 10.0;
  std::optional<std::filesystem::path> screenshot, dump, script, track, status;
  std::vector<std::string> at;  // "T action ...", in addition to the script
  SimulatorOptions simulator;
  ScreenshotOptions screenshotOptions;
};

// Parses the command line into options. Returns an exit code when the program should stop
// at once (after --help, or with the error printed), or nothing to go on.
std::optional<int> parseOptions(int argc, char** argv, ProgramOptions& options);

}  // namespace simhost
