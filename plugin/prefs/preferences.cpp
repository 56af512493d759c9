/*
 * Links the session's settings to files in the simulator folder: loading fills the shared
 * preferences, saving writes the caller's settings, and the marker check can only set view-only.
 */
#include "prefs/preferences.h"

#include "shell/host_paths.h"
#include "shell/session_state.h"
#include "wire/file_system.h"
#include "wire/preferences_file.h"

namespace skyweave {

void loadPreferences() {
  readPreferencesFile(fileInSimulatorFolder(kPreferencesFile), preferences);
}

bool savePreferences(Preferences& settings) {
  return writePreferencesFile(fileInSimulatorFolder(kPreferencesFile), settings);
}

void checkViewOnlyMarker() {
  // Any file that opens counts.
  if (opensForReading(fileInSimulatorFolder(kViewOnlyMarker))) {
    viewOnly = 1;
  }
}

}  // namespace skyweave
