#include "prefs/preferences_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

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
  return text;
}

bool readPreferencesFile(const std::filesystem::path& file, Preferences& preferences) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  char text[kReadBytes];
  in.read(text, sizeof text);
  parsePreferences(std::string_view(text, static_cast<std::size_t>(in.gcount())), preferences);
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

  if (!replaceFile(file, text)) return false;
  preferences = std::move(saved);
  return true;
}

}  // namespace skyweave
