// The plug-in's settings: read from and written to the settings file, and the view-only marker.
#pragma once

#include "wire/preferences_file.h"

namespace skyweave {

// Reads the settings file into the session's preferences; a missing file or key changes nothing.
void loadPreferences();

// Writes these settings to the settings file, so that a caller can store edited settings
// before taking them into use. False when they could not be written (the old file and the
// settings are then untouched).
bool savePreferences(Preferences& settings);

// Switches view-only mode on when the marker file can be opened; never switches it off.
void checkViewOnlyMarker();

}  // namespace skyweave
