/*
 * Works out where each pilot's files go under the output folder and fills a fresh pilot folder
 * before its simulator starts. pilotFilesIn only computes paths. preparePilotFolder uses them to
 * clear what an earlier run left, then writes empty aircraft files, a preferences file and the
 * scenario's script. winePath and fromWinePath convert between this machine's absolute paths and
 * their form on Wine's Z: drive.
 */
#include "pilot_folder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "wire/preferences_file.h"

namespace skyweave::demo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "demo";
constexpr std::string_view kWineRootDrive = "Z:";

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::trunc);
  out << text;
  out.close();
  // Checked after close, so a failure while flushing the text also throws.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

PilotFiles pilotFilesIn(const fs::path& output, const std::string& name) {
  const fs::path records = output / "records";
  return {output / "pilots" / name,
          records / (name + "-script.txt"),
          records / (name + "-track.jsonl"),
          records / (name + "-status.json"),
          output / ("screen-" + name + ".png"),
          records / (name + "-sim.log")};
}

std::string winePath(const fs::path& machinePath) {
  std::string path = std::string(kWineRootDrive) + machinePath.string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

fs::path fromWinePath(std::string_view path) {
  // A path that is not on Z: comes back unchanged, backslashes included.
  if (!path.starts_with(kWineRootDrive)) return fs::path(path);
  std::string machinePath(path.substr(kWineRootDrive.size()));
  std::replace(machinePath.begin(), machinePath.end(), '\\', '/');
  return machinePath;
}

void preparePilotFolder(const Scenario& scenario, const PilotPlan& pilot, const PilotFiles& files,
                        const std::string& serverAddress) {
  // The record files lie outside the pilot folder, so they are removed one by one; otherwise an
  // earlier run's track or status would be read as this run's.
  fs::remove_all(files.folder);
  for (const fs::path& stale :
       {files.script, files.track, files.status, files.screenshot, files.log})
    fs::remove(stale);

  // The pilot's own aircraft is added only when it is not already shared, e.g. carol's Homebuilt,
  // so no file is written twice.
  std::vector<std::string> aircraft = scenario.sharedAircraft;
  if (std::find(aircraft.begin(), aircraft.end(), pilot.aircraft) == aircraft.end())
    aircraft.push_back(pilot.aircraft);
  // installedAt always has a value here, since each file is shared or the pilot's own; a
  // kept-elsewhere entry (carol's Jet) puts it at that pilot's path.
  for (const std::string& file : aircraft)
    writeText(files.folder / *scenario.installedAt(pilot, file), "");

  Preferences preferences;
  preferences.callsign = pilot.callsign;
  preferences.userID = pilot.name;
  preferences.password = kPassword;
  preferences.flightMode = pilot.flightMode;
  preferences.cockpitPosition = pilot.cockpitPosition;
  preferences.crewID = pilot.crewId;
  // Set so the simulator joins serverAddress without any scripted click.
  preferences.connectAtStartup = 1;
  preferences.server = serverAddress;
  preferences.motionSmoothing = pilot.motionSmoothing ? 1 : 0;
  const fs::path preferencesFile = files.folder / kPreferencesFile;
  fs::create_directories(preferencesFile.parent_path());
  if (!writePreferencesFile(preferencesFile, preferences))
    throw std::runtime_error("cannot write the preferences " + preferencesFile.string());

  std::string script;
  // Each action ends with a line feed, the last one included.
  for (const std::string& line : scenario.scriptFor(pilot, files.screenshot.string())) {
    script += line + '\n';
  }
  writeText(files.script, script);
}

}  // namespace skyweave::demo
