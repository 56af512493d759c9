/*
 * Turns the simulator's state into three JSON outputs with nlohmann::json. TrackLog remembers what
 * it has already reported: a position version per multiplayer aircraft, the scenery shift count
 * and the texts drawn so far. Each record call after a frame therefore writes only what changed,
 * plus any actions noted since the previous call. writeStatus and writeDump read the simulator on
 * demand. The status goes through a temporary file and a rename, while the dump and the track log
 * are written in place. The track log and the status build their plane entries with the same
 * planeJson and positionVersion.
 */
#include "simhost/run_logs.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "simhost/latin1.h"
#include "simhost/wall_clock.h"

namespace simhost {
namespace {

using nlohmann::json;

// Aircraft are numbered 1 to 19, so seenVersions_ has 20 slots and slot 0 stays unused.
constexpr int kMultiplayerPlanes = 19;
constexpr const char* kLocalSuffixes[] = {"x", "y", "z"};
constexpr const char* kWorldSuffixes[] = {"lat", "lon", "el"};

std::string planeRef(int plane, const char* suffix) {
  return "sim/multiplayer/position/plane" + std::to_string(plane) + "_" + suffix;
}

// Changes with every move of the local position and every write of the world position.
std::uint64_t positionVersion(const DataRefs& data, int plane) {
  std::uint64_t version = 0;
  for (const char* suffix : kLocalSuffixes) version += data.at(planeRef(plane, suffix)).version;
  for (const char* suffix : kWorldSuffixes)
    version += data.at(planeRef(plane, suffix)).pluginWrites;
  return version;
}

// A multiplayer aircraft as the plug-in placed it, and where its local position lies.
json planeJson(Simulator& sim, int plane) {
  const DataRefs& data = sim.data();
  json entry{{"n", plane}};
  for (const char* suffix : kLocalSuffixes) entry[suffix] = data.get(planeRef(plane, suffix));
  // Read-only in the simulator: what the plug-in wrote is what the position record carried.
  for (const char* suffix : kWorldSuffixes)
    entry[suffix] = data.at(planeRef(plane, suffix)).pluginWritten[0];
  // The world_ fields convert x, y, z through the current local frame, so comparing them with lat,
  // lon, el shows whether the plug-in's world position and its local position agree under this
  // simulator's frame.
  const Geodetic world =
      sim.localFrame().toWorld({data.get(planeRef(plane, "x")), data.get(planeRef(plane, "y")),
                                data.get(planeRef(plane, "z"))});
  entry["world_lat"] = world.latitude;
  entry["world_lon"] = world.longitude;
  entry["world_el"] = world.elevation;
  for (const char* suffix : {"psi", "the", "phi"})
    entry[suffix] = data.get(planeRef(plane, suffix));
  return entry;
}

void writeJsonFile(const std::filesystem::path& file, const json& value) {
  std::ofstream out(file, std::ios::trunc);
  out << value.dump() << '\n';
  out.close();
  // Checking the stream only after close catches both a file that never opened and a write or
  // flush that failed; either one throws.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

TrackLog::TrackLog(const std::filesystem::path& file) : out_(file, std::ios::trunc) {
  if (!out_) throw std::runtime_error("cannot create the track log " + file.string());
}

void TrackLog::noteAction(const std::string& action) {
  actions_.emplace_back(wallSeconds(), action);
}

void TrackLog::record(Simulator& sim) {
  // Reads the newest track point, so at least one frame must have run; fly calls this right after
  // each runFrames(1).
  const TrackPoint& point = sim.track().back();
  const AircraftState& user = sim.userAircraft();
  json line{{"t", point.simSeconds},    {"wall", point.wallSeconds}, {"lat", point.latitude},
            {"lon", point.longitude},   {"el", point.elevation},     {"psi", user.headingDegrees},
            {"the", user.pitchDegrees}, {"phi", user.bankDegrees},   {"planes", json::array()}};
  // Actions are cleared once written, so each noted action appears on exactly one line: the one
  // for the frame that follows it.
  if (!actions_.empty()) {
    json& did = line["did"] = json::array();
    for (const auto& [wall, action] : actions_) did.push_back({{"wall", wall}, {"do", action}});
    actions_.clear();
  }
  for (const TextOp& text : sim.lastFrame().texts()) {
    // drawnTexts_ holds the raw bytes of every text seen during the run, so a text is listed once,
    // in the first frame that draws it, even if it disappears and is drawn again later.
    if (drawnTexts_.insert(text.text).second) {
      if (!line.contains("texts")) line["texts"] = json::array();
      line["texts"].push_back(latin1ToUtf8(text.text));
    }
  }
  // Zeroing the seen versions after a shift makes every aircraft with a nonzero version differ at
  // the next check. For example, plane 3 logged at version 7 is logged again once the shift count
  // changes, while a plane never placed keeps version 0 and stays out.
  if (sim.sceneryShifts() != seenShifts_) {
    seenShifts_ = sim.sceneryShifts();
    seenVersions_.fill(0);
  }
  for (int plane = 1; plane <= kMultiplayerPlanes; ++plane) {
    const std::uint64_t version = positionVersion(sim.data(), plane);
    if (version == seenVersions_[plane]) continue;
    seenVersions_[plane] = version;
    line["planes"].push_back(planeJson(sim, plane));
  }
  out_ << line.dump() << '\n';
  out_.flush();
}

void writeStatus(const std::filesystem::path& file, Simulator& sim) {
  json texts = json::array();
  for (const TextOp& text : sim.lastFrame().texts())
    texts.push_back(
        {{"x", text.x}, {"y", text.y}, {"text", latin1ToUtf8(text.text)}, {"rgb", text.rgb}});
  const AircraftState& user = sim.userAircraft();
  json planes = json::array();
  for (int plane = 1; plane <= kMultiplayerPlanes; ++plane) {
    // An aircraft is left out only if nothing ever moved or wrote it and it has no model.
    if (positionVersion(sim.data(), plane) == 0 && sim.planes().model(plane).empty()) continue;
    json entry = planeJson(sim, plane);
    entry["model"] = latin1ToUtf8(sim.planes().model(plane));
    planes.push_back(std::move(entry));
  }
  const json status{{"t", sim.time()},
                    {"frame", sim.frameCount()},
                    {"plugin", latin1ToUtf8(sim.plugin() ? sim.plugin()->info().name : "")},
                    {"text", texts},
                    {"user",
                     {{"lat", user.position.latitude},
                      {"lon", user.position.longitude},
                      {"el", user.position.elevation},
                      {"heading", user.headingDegrees}}},
                    {"planes", planes},
                    {"scenery",
                     {{"origin_lat", sim.localFrame().plane().originLatitude()},
                      {"origin_lon", sim.localFrame().plane().originLongitude()},
                      {"shifts", sim.sceneryShifts()}}},
                    {"misuse", sim.misuse().entries().size()}};
  // Readers see either the previous snapshot or the new one, because the complete text goes to
  // file.tmp first and the rename then replaces the old file.
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  writeJsonFile(temporary, status);
  std::filesystem::rename(temporary, file);
}

void writeDump(const std::filesystem::path& file, Simulator& sim) {
  json dump = json::object();
  for (const std::string& name : sim.data().names()) {
    const DataRef& ref = sim.data().at(name);
    // Integer types are cast to long long so that JSON shows 3 rather than 3.0. Scalar references
    // are written as their single value, array references as the whole list.
    const bool array = ref.type == DataType::FloatArray || ref.type == DataType::IntArray;
    const bool integral = ref.type == DataType::Int || ref.type == DataType::IntArray;
    json values = json::array();
    for (double value : ref.values)
      values.push_back(integral ? json(static_cast<long long>(value)) : json(value));
    dump[name] = array ? values : values[0];
  }
  writeJsonFile(file, dump);
}

}  // namespace simhost
