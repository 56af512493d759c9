// The settings file and the view-only marker, both relative to the simulator's working folder.
#pragma once

namespace skyweave {

inline constexpr const char* kPreferencesFile = "Resources/plugins/swprefs.txt";
inline constexpr const char* kViewOnlyMarker = "Resources/plugins/viewonly.txt";

// Reads the settings file into the session's preferences; a missing file or key changes nothing.
void loadPreferences();

// Writes the session's preferences to the settings file. False when it could not be written (the
// old file is then untouched).
bool savePreferences();

// Switches view-only mode on when the marker file can be opened; never switches it off.
void checkViewOnlyMarker();

}  // namespace skyweave
