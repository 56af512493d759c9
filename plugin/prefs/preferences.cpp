#include "prefs/preferences.h"

#include "shell/session_state.h"
#include "wire/file_system.h"
#include "wire/preferences_file.h"

namespace skyweave {

void loadPreferences() { readPreferencesFile(kPreferencesFile, preferences); }

bool savePreferences(Preferences& settings) {
  return writePreferencesFile(kPreferencesFile, settings);
}

void checkViewOnlyMarker() {
  // Any file that opens counts.
  if (opensForReading(kViewOnlyMarker)) {
    viewOnly = 1;
  }
}

}  // namespace skyweave
