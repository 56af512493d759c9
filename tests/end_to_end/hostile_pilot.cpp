#include "hostile_pilot.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <stdexcept>

namespace skyweave::demo {
namespace {

// Outside the numbers the plug-ins draw (0 to 32767), so that no pilot's login collides with it.
constexpr int kClientId = 40000;
// Near the pilots' patterns, but a thousand kilometres below the ground.
constexpr float kLatitude = 47.96f;
constexpr float kLongitude = -122.27f;
constexpr float kElevationMeters = -1.0e6f;

int portOf(const std::string& address) { return std::stoi(address.substr(address.rfind(':') + 1)); }

}  // namespace

void HostilePilot::fly(const FlightRun& run, double elapsedSeconds) {
  if (!client_) {
    for (const auto& [name, pilot] : run.pilots) {
      const std::filesystem::path trap = pilot.files.folder / kTrapAircraft;
      std::filesystem::create_directories(trap.parent_path());
      if (mkfifo(trap.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + trap.string());
    }
    outsideAircraft_ = run.output / "outside" / "Stray.acf";
    std::filesystem::create_directories(outsideAircraft_.parent_path());
    std::ofstream(outsideAircraft_) << "model";
    client_ = std::make_unique<server::testing::TestPilot>(portOf(run.server.address), kClientId);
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
