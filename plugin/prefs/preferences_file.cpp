#include "prefs/preferences_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include "link/number_format.h"
#include "shell/pattern.h"

namespace skyweave {

namespace {

// Only this much of the file is ever read.
constexpr std::size_t kReadBytes = 999;

struct TextSetting {
  std::string_view key;
  std::string Preferences::*value;
};
struct IntSetting {
  std::string_view key;
  int Preferences::*value;
};

constexpr TextSetting kTextSettings[] = {
    {"callsign", &Preferences::callsign}, {"userID", &Preferences::userID},
    {"password", &Preferences::password}, {"crewID", &Preferences::crewID},
    {"server", &Preferences::server},
};
constexpr IntSetting kIntSettings[] = {
    {"flightMode", &Preferences::flightMode},
    {"cockpitPosition", &Preferences::cockpitPosition},
    {"connectAtStartup", &Preferences::connectAtStartup},
    {"modelMatching", &Preferences::modelMatching},
};

void appendPair(std::string& text, std::string_view key, std::string_view value) {
  text.append(key).append("=").append(value).append(";");
}

void appendPair(std::string& text, std::string_view key, int value) {
  text.append(key);
  appendInt(text, "=", value);
  text.append(";");
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Replaces file with text: a new file (mode 0600) in the same folder, flushed to disk, then
// renamed over the old one, so that a reader sees the old file or the new one and never a part.
// On any failure the old file is untouched and the new one removed.
bool replaceFile(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool written = writeAll(fd, text) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder; the file is in place either way.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

// Opens file for reading if it is a regular file; -1 otherwise. O_NONBLOCK keeps the open of a
// FIFO from waiting for a writer, and the check after it looks at what was opened.
int openRegularFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The file a save replaces: file itself, or through links the file they lead to, so that a
// link the user made keeps leading to the settings. Nothing when that file exists but is not a
// regular file that its owner and the plug-in may both read and write: a file made read-only
// stays as the user wants it, and one that could not be read has loaded as blanks, which must
// not overwrite the settings it holds.
std::optional<std::filesystem::path> saveTarget(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  constexpr int kMostLinks = 40;
  std::error_code error;
  fs::path target = file;
  for (int links = 0; fs::is_symlink(fs::symlink_status(target, error)); ++links) {
    const fs::path next = fs::read_symlink(target, error);
    if (error || links == kMostLinks) return std::nullopt;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    return errno == ENOENT ? std::optional(target) : std::nullopt;
  }
  constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
  if (!S_ISREG(status.st_mode) || (status.st_mode & kOwnerReadWrite) != kOwnerReadWrite ||
      ::faccessat(AT_FDCWD, target.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
    return std::nullopt;
  }
  return target;
}

}  // namespace

void parsePreferences(std::string_view text, Preferences& preferences) {
  static const Pattern kPair("(.*?)\\=(.*?)\\;", Pattern::Mode::Consume);
  std::string_view key;
  std::string_view value;
  while (kPair.consume(text, &key, &value)) {
    for (const TextSetting& setting : kTextSettings) {
      if (key == setting.key) preferences.*setting.value = value;
    }
    for (const IntSetting& setting : kIntSettings) {
      if (key == setting.key) preferences.*setting.value = parseInt(value);
    }
  }
}

std::string formatPreferences(const Preferences& preferences) {
  std::string text;
  appendPair(text, "callsign", preferences.callsign);
  appendPair(text, "userID", preferences.userID);
  appendPair(text, "password", preferences.password);
  appendPair(text, "flightMode", preferences.flightMode);
  appendPair(text, "cockpitPosition", preferences.cockpitPosition);
  appendPair(text, "crewID", preferences.crewID);
  appendPair(text, "connectAtStartup", preferences.connectAtStartup);
  if (!preferences.server.empty()) appendPair(text, "server", preferences.server);
  if (preferences.modelMatching != Preferences{}.modelMatching) {
    appendPair(text, "modelMatching", preferences.modelMatching);
  }
  return text;
}

bool readPreferencesFile(const std::filesystem::path& file, Preferences& preferences) {
  const int fd = openRegularFile(file);
  if (fd < 0) return false;
  char text[kReadBytes];
  std::size_t length = 0;
  while (length < sizeof text) {
    const ssize_t count = ::read(fd, text + length, sizeof text - length);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    length += static_cast<std::size_t>(count);
  }
  ::close(fd);
  parsePreferences(std::string_view(text, length), preferences);
  return true;
}

bool writePreferencesFile(const std::filesystem::path& file, Preferences& preferences) {
  Preferences saved = preferences;
  if (saved.flightMode < 1) saved.flightMode = 0;
  if (saved.cockpitPosition < 1) saved.cockpitPosition = 0;
  std::string text = formatPreferences(saved);

  // A text holding ";" or a line break, or a file past what is read back, would come back as
  // other settings (a password cut short, say): refuse it rather than store it.
  Preferences readBack;
  parsePreferences(std::string_view(text).substr(0, kReadBytes), readBack);
  if (!(readBack == saved)) return false;

  const std::optional<std::filesystem::path> target = saveTarget(file);
  if (!target || !replaceFile(*target, text)) return false;
  preferences = std::move(saved);
  return true;
}

}  // namespace skyweave
