// Where a flight's programs run. Without weather, all of them run on this machine and meet on
// its loopback address. Under weather, the relay side (nats-server and the relays) runs in the
// network's "relays" host and each pilot's simulator in a host of its own, so that every packet
// between a pilot and a relay crosses the weather; each pilot's simulator also runs in a time
// namespace of its own whose monotonic and boot clocks stand hours to days from every other
// pilot's, as machines booted at different times do. Only the wall clock is shared.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "weather_network.h"
#include "weather_plan.h"

namespace skyweave::demo {

class FlightHosts {
 public:
  // Without weather: loopback. Under weather, builds the network (one host per pilot, with the
  // plan's profiles, seed and faults); throws std::runtime_error saying why when it cannot.
  FlightHosts(const std::vector<std::string>& pilots, const std::optional<WeatherPlan>& weather);
  ~FlightHosts();
  FlightHosts(const FlightHosts&) = delete;
  FlightHosts& operator=(const FlightHosts&) = delete;

  bool underWeather() const { return network_ != nullptr; }
  // The address the relays and nats-server listen on, which the pilots' preferences name.
  const std::string& relayAddress() const { return relayAddress_; }
  // The pilot's host address ("127.0.0.1" without weather).
  std::string pilotAddress(const std::string& pilot) const;
  // The command as run on the relay side.
  std::vector<std::string> onRelaySide(const std::vector<std::string>& command) const;
  // The command as run on the pilot's machine: its host and its own clocks under weather.
  std::vector<std::string> onPilotMachine(const std::string& pilot,
                                          const std::vector<std::string>& command) const;
  // How far the pilot's monotonic and boot clocks stand ahead of this machine's (0 without
  // weather).
  std::int64_t clockOffsetSeconds(const std::string& pilot) const;
  // The wall-clock time (seconds since the epoch) the weather's fault schedule counts from.
  double weatherStartWallSeconds() const { return weatherStartWallSeconds_; }
  // Each pilot host's packet counters so far; empty without weather.
  std::map<std::string, weather::Counters> counters() const;
  // Ends the weather (and so every network namespace); the destructor does it too.
  void stop();

 private:
  std::unique_ptr<weather::Network> network_;
  std::string relayAddress_;
  std::map<std::string, std::int64_t> clockOffsets_;
  double weatherStartWallSeconds_ = 0;
};

// The clock offset of the index-th pilot's machine: hours to days, no two of the first several
// alike, none that would wrap a 32-bit millisecond tick count.
std::int64_t machineClockOffsetSeconds(std::size_t pilotIndex);

}  // namespace skyweave::demo
