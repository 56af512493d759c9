// What the pilots' simulators record, read back: the track log (the user's true position each
// frame, and each multiplayer aircraft whose shown position changed) and the status snapshot
// (the drawn plane list and chat console, the user's position, the aircraft shown and their
// loaded models).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/local_frame.h"

namespace skyweave::demo {

using simhost::Geodetic;

// Degrees: heading from true north, pitch up positive, roll right wing down positive.
struct Attitude {
  double heading = 0, pitch = 0, roll = 0;
};

struct TruePoint {
  double simSeconds, wallSeconds;  // wall clock, shared by every pilot
  Geodetic position;
  Attitude attitude;
};

// A multiplayer aircraft whose position changed in a frame.
struct ShownPoint {
  double simSeconds, wallSeconds;
  int slot;
  Geodetic reported;  // latitude, longitude and elevation as the position record carried them
  Geodetic shown;     // where the aircraft is drawn: its local position in world coordinates
  Attitude attitude;
};

// A script action the simulator carried out, or a text it drew for the first time.
struct StampedText {
  double wallSeconds;
  std::string text;
};

struct TrackRecord {
  std::vector<TruePoint> own;
  std::vector<ShownPoint> shown;
  std::vector<StampedText> actions;
  std::vector<StampedText> firstDrawn;  // stamped with the frame that drew it
};

// Follows a track log that its simulator is still writing.
class TrackReader {
 public:
  explicit TrackReader(std::filesystem::path file) : file_(std::move(file)) {}
  // Appends the whole lines written since the last call; a line still being written waits for
  // the next call, a missing file reads as empty. Throws std::runtime_error naming the file for
  // a line that is not a track entry.
  void readNew(TrackRecord& track);

 private:
  std::filesystem::path file_;
  std::uintmax_t offset_ = 0;
};

struct ListedAircraft {
  int slot;
  std::string callsign;
  std::string modelName;
};

struct ShownAircraft {
  int slot;
  Geodetic shown;
  std::string modelPath;  // the model the plug-in loaded; empty while it keeps the default
};

struct StatusSnapshot {
  double simSeconds = 0;
  std::string statusLine;              // empty while the plane list is hidden
  std::vector<ListedAircraft> listed;  // plane-list lines that carry a callsign
  std::vector<std::string> chatLines;  // the console's history, oldest first, while shown
  Geodetic user{};
  std::vector<ShownAircraft> aircraft;
  int sceneryShifts = 0;  // times the simulator moved its local origin

  const ListedAircraft* listedWithCallsign(std::string_view callsign) const;
  const ShownAircraft* aircraftInSlot(int slot) const;
};

// Reads a status snapshot; nothing while the file does not exist yet. Throws
// std::runtime_error naming the file when it is not a status snapshot.
std::optional<StatusSnapshot> readStatus(const std::filesystem::path& file);

}  // namespace skyweave::demo
