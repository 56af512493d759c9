/*
 * Reads what a simulator records: its track log, one JSON object per line, and its status
 * snapshot, a single JSON object. TrackReader::readNew remembers a byte offset, so each call
 * appends only the complete lines written since the previous call. Each line becomes the own
 * aircraft's position, every shown plane with both local and world positions, and any actions done
 * and texts first drawn. readStatus gives the user's position, the scenery shift count, the shown
 * aircraft, the chat history and the plane list with its status line, recovered from drawn text by
 * colour and column. Malformed JSON in either becomes std::runtime_error naming the file.
 */
#include "sim_records.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "wire/pattern.h"

namespace skyweave::demo {
namespace {

using nlohmann::json;

// The plug-in draws its plane list in white and the console's chat history in green.
const std::vector<double> kPlaneListColour = {1.0, 1.0, 1.0};
// Colours are compared exactly with a text's rgb array, so any other colour, or an array of
// another length, does not count as this text.
const std::vector<double> kChatHistoryColour = {0.5, 1.0, 0.5};

// The caller names the three fields, so the same helper reads a plane's local lat/lon/el and its
// world_ fields.
Geodetic geodetic(const json& entry, const char* latitude, const char* longitude,
                  const char* elevation) {
  return {entry.at(latitude).get<double>(), entry.at(longitude).get<double>(),
          entry.at(elevation).get<double>()};
}

Attitude attitude(const json& entry) {
  return {entry.at("psi").get<double>(), entry.at("the").get<double>(),
          entry.at("phi").get<double>()};
}

// Every record from this line takes its sim time t and wall time; "did" and "texts" may be absent.
void appendTrackLine(const json& line, TrackRecord& track) {
  const double sim = line.at("t").get<double>();
  const double wall = line.at("wall").get<double>();
  track.own.push_back({sim, wall, geodetic(line, "lat", "lon", "el"), attitude(line)});
  for (const json& plane : line.at("planes")) {
    track.shown.push_back({sim, wall, plane.at("n").get<int>(), geodetic(plane, "lat", "lon", "el"),
                           geodetic(plane, "world_lat", "world_lon", "world_el"), attitude(plane)});
  }
  if (line.contains("did")) {
    for (const json& action : line.at("did"))
      track.actions.push_back(
          {action.at("wall").get<double>(), action.at("do").get<std::string>()});
  }
  if (line.contains("texts")) {
    for (const json& text : line.at("texts"))
      track.firstDrawn.push_back({wall, text.get<std::string>()});
  }
}

struct DrawnText {
  int x, y;
  std::string text;
  std::vector<double> rgb;
};

// The plane list's lines "N: CALLSIGN MODEL" (an empty callsign leaves two blanks), and the
// status line at the same column above them.
void readPlaneList(const std::vector<DrawnText>& texts, StatusSnapshot& status) {
  // Captures the slot, the callsign up to the first blank, and the rest as model: "3:  Jet" gives
  // slot 3, an empty callsign and model "Jet".
  static const Pattern slotLine(R"((\d+): ([^ ]*) ?(.*))", Pattern::Mode::FullMatch);
  std::optional<int> column;
  int highestSlotLine = 0;
  for (const DrawnText& text : texts) {
    int slot = 0;
    std::string callsign, modelName;
    if (text.rgb != kPlaneListColour ||
        !slotLine.fullMatch(text.text, &slot, &callsign, &modelName))
      continue;
    // The first white slot line fixes the column; slot-like white text in any other column is
    // skipped.
    if (!column) {
      column = text.x;
      highestSlotLine = text.y;
    }
    if (text.x != *column) continue;
    highestSlotLine = std::max(highestSlotLine, text.y);
    // A line with an empty callsign still sets the column and the highest y, but is not listed.
    if (!callsign.empty())
      status.listed.push_back({slot, std::move(callsign), std::move(modelName)});
  }
  // Without any slot line the status line is left unset.
  if (!column) return;
  for (const DrawnText& text : texts) {
    // The status line is the first white text in the list's column whose y exceeds that of every
    // slot line.
    if (text.rgb == kPlaneListColour && text.x == *column && text.y > highestSlotLine) {
      status.statusLine = text.text;
      break;
    }
  }
}

}  // namespace

void TrackReader::readNew(TrackRecord& track) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  // Resumes just after the last complete line read by the previous call.
  in.seekg(static_cast<std::streamoff>(offset_));
  std::string line;
  std::streamoff consumed = 0;
  while (std::getline(in, line)) {
    // A final line without a line feed sets eof; it is neither parsed nor counted, so the next
    // call reads it again once it is whole.
    if (in.eof()) break;  // no line feed yet: still being written
    // Binary mode keeps line ends untranslated, so line length plus one for the line feed is
    // exactly the bytes consumed.
    consumed += static_cast<std::streamoff>(line.size()) + 1;
    try {
      appendTrackLine(json::parse(line), track);
    } catch (const json::exception& error) {
      throw std::runtime_error(file_.string() + ": not a track entry: " + error.what());
    }
  }
  offset_ += static_cast<std::uintmax_t>(consumed);
}

const ListedAircraft* StatusSnapshot::listedWithCallsign(std::string_view callsign) const {
  for (const ListedAircraft& entry : listed)
    if (entry.callsign == callsign) return &entry;
  return nullptr;
}

const ShownAircraft* StatusSnapshot::aircraftInSlot(int slot) const {
  for (const ShownAircraft& entry : aircraft)
    if (entry.slot == slot) return &entry;
  return nullptr;
}

std::optional<StatusSnapshot> readStatus(const std::filesystem::path& file) {
  std::ifstream in(file);
  // An absent or unreadable file gives nothing, while malformed content throws.
  if (!in) return std::nullopt;
  try {
    const json snapshot = json::parse(in);
    StatusSnapshot status;
    status.simSeconds = snapshot.at("t").get<double>();
    status.user = geodetic(snapshot.at("user"), "lat", "lon", "el");
    status.sceneryShifts = snapshot.at("scenery").at("shifts").get<int>();
    std::vector<DrawnText> texts;
    for (const json& text : snapshot.at("text")) {
      texts.push_back({text.at("x").get<int>(), text.at("y").get<int>(),
                       text.at("text").get<std::string>(),
                       text.at("rgb").get<std::vector<double>>()});
    }
    readPlaneList(texts, status);
    // Drawn from the top: the oldest line first.
    for (const DrawnText& text : texts)
      if (text.rgb == kChatHistoryColour) status.chatLines.push_back(text.text);
    // Shown aircraft take their world_ positions, unlike the track log, which also keeps the local
    // ones.
    for (const json& plane : snapshot.at("planes")) {
      status.aircraft.push_back({plane.at("n").get<int>(),
                                 geodetic(plane, "world_lat", "world_lon", "world_el"),
                                 plane.at("model").get<std::string>()});
    }
    return status;
  } catch (const json::exception& error) {
    throw std::runtime_error(file.string() + ": not a status snapshot: " + error.what());
  }
}

}  // namespace skyweave::demo
