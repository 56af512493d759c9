#include "hostile_pilot.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace skyweave::demo {
namespace {

// The highest client number our plug-ins draw (they draw 0 to 32767).
constexpr int kHighestClientId = 32767;
// Near the pilots' patterns, but a thousand kilometres below the ground.
constexpr float kLatitude = 47.96f;
constexpr float kLongitude = -122.27f;
constexpr float kElevationMeters = -1.0e6f;

int portOf(const std::string& address) { return std::stoi(address.substr(address.rfind(':') + 1)); }

// Once every pilot has logged in (the relays' logs name their numbers), the highest client
// number none of them drew; none before that.
std::optional<int> numberNoPilotHolds(const FlightRun& run) {
  std::set<int> taken;
  constexpr std::string_view kLogin = "login client ";
  for (const ServerRun& relay : run.relays) {
    std::ifstream log(relay.log);
    for (std::string line; std::getline(log, line);) {
      const std::size_t at = line.find(kLogin);
      if (at != std::string::npos) taken.insert(std::stoi(line.substr(at + kLogin.size())));
    }
  }
  if (taken.size() < run.scenario.pilots.size()) return std::nullopt;
  int number = kHighestClientId;
  while (taken.contains(number)) --number;
  return number;
}

}  // namespace

void HostilePilot::fly(const FlightRun& run, double elapsedSeconds) {
  if (outsideAircraft_.empty()) {
    for (const auto& [name, pilot] : run.pilots) {
      const std::filesystem::path trap = pilot.files.folder / kTrapAircraft;
      std::filesystem::create_directories(trap.parent_path());
      if (mkfifo(trap.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + trap.string());
    }
    outsideAircraft_ = run.output / "outside" / "Stray.acf";
    std::filesystem::create_directories(outsideAircraft_.parent_path());
    std::ofstream(outsideAircraft_) << "model";
  }
  if (!client_) {
    const std::optional<int> number = numberNoPilotHolds(run);
    if (!number) return;
    client_ =
        std::make_unique<server::testing::TestPilot>(portOf(run.relays.front().address), *number);
    client_->login("hostile");
    client_->identify(kCallsign, kTrapAircraft);
  }
  if (!namedOutsidePath_ && elapsedSeconds >= kOutsidePathAfterSeconds) {
    client_->identify(kCallsign, outsideAircraft_.string());
    namedOutsidePath_ = true;
  }
  client_->report(kLatitude, kLongitude, kElevationMeters);
  client_->settle(std::chrono::milliseconds(0));  // reads what came, waiting for nothing
}

std::string HostilePilot::aircraftRelayedFor(std::string_view callsign) const {
  if (!client_) return {};
  std::map<int, std::string> callsigns;  // by slot, as the records named them
  std::string aircraft;
  for (const server::testing::ReceivedRecord& record : client_->records) {
    if (record.type == kCallsignRecord) callsigns[record.number] = record.payload;
    if (record.type == kModelRecord && callsigns[record.number] == callsign) {
      aircraft = record.payload;
    }
  }
  return aircraft;
}

}  // namespace skyweave::demo
