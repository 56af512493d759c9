#include "prefs/preferences.h"

#include <fcntl.h>
#include <unistd.h>

#include "prefs/preferences_file.h"
#include "shell/session_state.h"

namespace skyweave {

void loadPreferences() { readPreferencesFile(kPreferencesFile, preferences); }

bool savePreferences(Preferences& settings) {
  return writePreferencesFile(kPreferencesFile, settings);
}

void checkViewOnlyMarker() {
  // Any file that opens counts; O_NONBLOCK keeps a FIFO from waiting for a writer.
  const int fd = ::open(kViewOnlyMarker, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    viewOnly = 1;
  }
}

}  // namespace skyweave
