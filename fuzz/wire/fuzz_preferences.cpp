// A preferences file's text read into the settings. Whatever it holds, settings that the file
// can hold (no ";" or line break in a text) are written back in a form that reads the same.
#include <string>

#include "fuzz_check.h"
#include "wire/preferences_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  skyweave::Preferences preferences;
  skyweave::parsePreferences(text, preferences);

  for (const std::string* value :
       {&preferences.callsign, &preferences.userID, &preferences.password, &preferences.crewID,
        &preferences.server}) {
    FUZZ_CHECK(value->find_first_of(";\n") == std::string::npos);
  }
  skyweave::Preferences readBack;
  skyweave::parsePreferences(skyweave::formatPreferences(preferences), readBack);
  FUZZ_CHECK(readBack == preferences);
  return 0;
}
