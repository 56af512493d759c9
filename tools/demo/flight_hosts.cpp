/*
 * Decides where a flight's programs run and how commands are wrapped to run there. Without a
 * weather plan the object holds only the loopback address, and each method hands commands back
 * unchanged. With one, the constructor builds a weather::Network with a host per pilot and assigns
 * each pilot a clock offset; onRelaySide and onPilotMachine then prefix commands to enter the
 * right host, and the pilot's also enter its own time namespace. counters and stop go through the
 * same network, which must be read before it stops.
 */
#include "flight_hosts.h"

#include <chrono>
#include <iterator>
#include <stdexcept>

namespace skyweave::demo {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
// Hours to days, in no order, all well under the 49.7 days after which a millisecond count
// in 32 bits wraps.
constexpr std::int64_t kClockOffsets[] = {
    3 * kHour,  1 * kDay + 5 * kHour, 2 * kDay + 14 * kHour,
    11 * kHour, 4 * kDay + 2 * kHour, 1 * kDay + 20 * kHour,
    6 * kHour,  3 * kDay + 9 * kHour,
};

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::int64_t machineClockOffsetSeconds(std::size_t pilotIndex) {
  // The table cycles, so the ninth pilot takes the first pilot's offset again.
  return kClockOffsets[pilotIndex % std::size(kClockOffsets)];
}

FlightHosts::FlightHosts(const std::vector<std::string>& pilots,
                         const std::optional<WeatherPlan>& weather)
    : relayAddress_(kLoopback) {
  if (!weather) return;
  std::vector<weather::HostPlan> hosts;
  for (std::size_t index = 0; index < pilots.size(); ++index) {
    const std::string& pilot = pilots[index];
    const auto profile = weather->profiles.find(pilot);
    // Every pilot must have a profile; the check runs before any host is made.
    if (profile == weather->profiles.end())
      throw std::runtime_error("the weather plan gives " + pilot + " no profile");
    hosts.push_back({pilot, weather::profileNamed(profile->second)});
    // Offsets are recorded only under weather, so clockOffsetSeconds answers 0 for every pilot
    // without it.
    clockOffsets_[pilot] = machineClockOffsetSeconds(index);
  }
  if (const std::string why = weather::Network::whyUnavailable(); !why.empty())
    throw std::runtime_error("no network weather here: " + why);
  // Taken just before the network starts, since its fault schedule counts from its start.
  weatherStartWallSeconds_ = wallSeconds();
  network_ = std::make_unique<weather::Network>(std::move(hosts), weather->seed, weather->faults);
  relayAddress_ = network_->address(weather::relaysHost);
}

FlightHosts::~FlightHosts() = default;

std::string FlightHosts::pilotAddress(const std::string& pilot) const {
  return network_ ? network_->address(pilot) : kLoopback;
}

std::vector<std::string> FlightHosts::onRelaySide(const std::vector<std::string>& command) const {
  if (!network_) return command;
  std::vector<std::string> inHost = network_->runIn(weather::relaysHost);
  inHost.insert(inHost.end(), command.begin(), command.end());
  return inHost;
}

std::vector<std::string> FlightHosts::onPilotMachine(
    const std::string& pilot, const std::vector<std::string>& command) const {
  if (!network_) return command;
  // unshare sets the new time namespace's offsets before any process enters it, then starts
  // the command in it; the offsets hold for everything the command starts (a Wine server too).
  const std::string offset = std::to_string(clockOffsetSeconds(pilot));
  std::vector<std::string> onMachine = network_->runIn(pilot);
  onMachine.insert(onMachine.end(),
                   {SKYWEAVE_UNSHARE_PROGRAM, "--time", "--fork", "--kill-child=SIGTERM",
                    "--monotonic", offset, "--boottime", offset, "--"});
  onMachine.insert(onMachine.end(), command.begin(), command.end());
  return onMachine;
}

std::int64_t FlightHosts::clockOffsetSeconds(const std::string& pilot) const {
  const auto found = clockOffsets_.find(pilot);
  return found == clockOffsets_.end() ? 0 : found->second;
}

std::map<std::string, weather::Counters> FlightHosts::counters() const {
  std::map<std::string, weather::Counters> all;
  if (!network_) return all;
  // Read for the pilots with offsets, which under weather is every pilot host; the relay host is
  // not included.
  for (const auto& [pilot, offset] : clockOffsets_) all[pilot] = network_->counters(pilot);
  return all;
}

void FlightHosts::stop() {
  if (network_) network_->stop();
}

}  // namespace skyweave::demo
