// The preferences file: seven "key=value;" pairs back to back, no line breaks, plus three
// optional pairs: "server=HOST[:PORT];", written only when set, and "modelMatching=0;" and
// "motionSmoothing=0;", each written only when it is not the default 1.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace skyweave {

// The settings file and the view-only marker, both relative to the simulator's folder.
inline constexpr const char* kPreferencesFile = "Resources/plugins/swprefs.txt";
inline constexpr const char* kViewOnlyMarker = "Resources/plugins/viewonly.txt";

struct Preferences {
  std::string callsign;
  std::string userID;
  std::string password;
  int flightMode = 0;
  int cockpitPosition = 0;
  std::string crewID;
  int connectAtStartup = 0;
  std::string server;       // empty: the default server
  int modelMatching = 1;    // 0: a model is loaded only from the path its pilot keeps it at
  int motionSmoothing = 1;  // 0: every position written as it arrives, even with sample fields

  bool operator==(const Preferences&) const = default;
};

// Takes pairs "key=value;" from the start of text until one does not match (a value ends at
// the first ";", and no pair spans a line break); known keys, compared exactly, overwrite their
// setting, integers through parseInt; unknown keys are passed over, missing keys leave their
// setting as it is, and a key that comes twice keeps the later value. Shares a compiled pattern:
// one thread only.
void parsePreferences(std::string_view text, Preferences& preferences);

// The file's exact bytes for these settings.
std::string formatPreferences(const Preferences& preferences);

// Reads at most the first 999 bytes of the file into preferences. False when it cannot be
// opened or is not a regular file (nothing else is opened: a FIFO would wait for a writer);
// preferences are then unchanged.
bool readPreferencesFile(const std::filesystem::path& file, Preferences& preferences);

// Clamps flightMode and cockpitPosition below 1 to 0, then replaces the file atomically (a
// temporary file in the same folder, renamed over it) with owner-only permissions; a link is
// followed, and the file it leads to is replaced. False when the file could not be written,
// when it exists but is not a regular file that its owner and the plug-in may read and write,
// or when the settings would not read back as they are (a text holding ";" or a line break, or
// more than the 999 bytes that are read); the old file and the settings are then untouched.
// The clamp reaches the settings only once the file is written.
bool writePreferencesFile(const std::filesystem::path& file, Preferences& preferences);

}  // namespace skyweave
