#include "prefs/preferences.h"

#include <fstream>

#include "prefs/preferences_file.h"
#include "shell/session_state.h"

namespace skyweave {

void loadPreferences() { readPreferencesFile(kPreferencesFile, preferences); }

bool savePreferences(Preferences& settings) {
  return writePreferencesFile(kPreferencesFile, settings);
}

void checkViewOnlyMarker() {
  if (std::ifstream(kViewOnlyMarker).is_open()) {
    viewOnly = 1;
  }
}

}  // namespace skyweave
