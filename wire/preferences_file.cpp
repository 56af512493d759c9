/*
 * Maps each setting's key to a Preferences member through two tables, which parsePreferences
 * checks for every pair it consumes from the text. formatPreferences writes the pairs in a fixed
 * order of its own and leaves out the optional ones while they hold their defaults.
 * writePreferencesFile clamps the two modes on a copy, formats it and parses the result back from
 * at most kReadBytes bytes. It stores the file only when that read-back equals the copy.
 */
#include "wire/preferences_file.h"

#include <optional>

#include "wire/file_system.h"
#include "wire/number_format.h"
#include "wire/pattern.h"
#include "wire/vocabulary.h"

namespace skyweave {

namespace {

// Only this much of the file is ever read.
constexpr std::size_t kReadBytes = 999;

// Key and member pointer, so parsing a pair is one loop over a table.
struct TextSetting {
  std::string_view key;
  std::string Preferences::*value;
};
struct IntSetting {
  std::string_view key;
  int Preferences::*value;
};

// These keys must match the ones formatPreferences writes; a key missing here reads back as the
// default, and writePreferencesFile would then refuse every save where that setting differs from
// it.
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
    {"motionSmoothing", &Preferences::motionSmoothing},
};

void appendPair(std::string& text, std::string_view key, std::string_view value) {
  text.append(key).append("=").append(value).append(";");
}

void appendPair(std::string& text, std::string_view key, int value) {
  text.append(key);
  appendInt(text, "=", value);
  text.append(";");
}

}  // namespace

void parsePreferences(std::string_view text, Preferences& preferences) {
  // Lazy groups end the key at the first "=" and the value at the first ";"; "." does not cross a
  // line break, so a pair spanning one fails the consume and ends parsing.
  static const Pattern kPair("(.*?)\\=(.*?)\\;", Pattern::Mode::Consume);
  std::string_view key;
  std::string_view value;
  while (kPair.consume(text, &key, &value)) {
    for (const TextSetting& setting : kTextSettings) {
      if (key == setting.key) preferences.*setting.value = value;
    }
    for (const IntSetting& setting : kIntSettings) {
      // A value with no digits, such as "abc", stores 0.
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
  // Compared with a default-constructed Preferences, so the pair appears only when the setting is
  // not 1.
  if (preferences.modelMatching != Preferences{}.modelMatching) {
    appendPair(text, "modelMatching", preferences.modelMatching);
  }
  if (preferences.motionSmoothing != Preferences{}.motionSmoothing) {
    appendPair(text, "motionSmoothing", preferences.motionSmoothing);
  }
  return text;
}

bool readPreferencesFile(const std::filesystem::path& file, Preferences& preferences) {
  std::string text;
  if (!readRegularFile(file, kReadBytes, text)) return false;
  parsePreferences(text, preferences);
  return true;
}

bool writePreferencesFile(const std::filesystem::path& file, Preferences& preferences) {
  // Work on a copy so that preferences stays as it was on every failure below.
  Preferences saved = preferences;
  // Only values below the range are clamped: -3 becomes 0, while 5 stays 5.
  if (saved.flightMode < kCrewed) saved.flightMode = kSolo;
  if (saved.cockpitPosition < kCoPilotSeat) saved.cockpitPosition = kPilotSeat;
  std::string text = formatPreferences(saved);

  // A text holding ";" or a line break, or a file past what is read back, would come back as
  // other settings (a password cut short, say): refuse it rather than store it.
  Preferences readBack;
  // Mirrors the 999-byte read: a 1200-byte text loses its tail here, so readBack differs from
  // saved and the save is refused.
  parsePreferences(std::string_view(text).substr(0, kReadBytes), readBack);
  if (!(readBack == saved)) return false;

  const std::optional<std::filesystem::path> target = replaceableFile(file);
  if (!target || !replaceFile(*target, text)) return false;
  preferences = std::move(saved);
  return true;
}

}  // namespace skyweave
