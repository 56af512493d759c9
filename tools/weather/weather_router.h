// The router's whole behaviour without sockets or a clock: packets read from a host's device go
// in with the time, and come out, impaired, as packets due for another host's device. The router
// process (router_main.cpp) only moves bytes and reads the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "leg_impairment.h"
#include "port_nat.h"
#include "weather_network.h"

namespace skyweave::weather {

struct RouterHost {
  std::string name;
  Profile profile;
  std::uint32_t address = 0;  // host order
};

struct Outgoing {
  std::size_t toHost = 0;
  std::vector<std::uint8_t> packet;
};

class WeatherRouter {
 public:
  // Faults name their host; a fault for an unknown host throws std::invalid_argument.
  WeatherRouter(std::vector<RouterHost> hosts, std::uint64_t seed, std::vector<Fault> faults);

  // A packet that host `fromHost` sent, read at nowMs (never earlier than the time before). It
  // passes the NAT and the sender's up leg, then at its time the receiver's down leg. Packets
  // that are not IPv4 or not for one of the hosts are dropped uncounted.
  void arrive(std::size_t fromHost, std::vector<std::uint8_t> packet, double nowMs);
  // The packets due by nowMs, in the order they are due.
  std::vector<Outgoing> due(double nowMs);
  // When the next packet falls due, if any waits.
  std::optional<double> nextDueMs() const;

  const Counters& counters(std::size_t host) const { return hosts_.at(host).counters; }
  std::size_t hostCount() const { return hosts_.size(); }

 private:
  enum class Stage { enterDownLeg, deliver };
  struct Event {
    double atMs;
    std::uint64_t order;  // ties keep the order of scheduling
    Stage stage;
    std::size_t host;
    std::vector<std::uint8_t> packet;
  };
  struct Later {
    bool operator()(const Event& a, const Event& b) const {
      return a.atMs != b.atMs ? a.atMs > b.atMs : a.order > b.order;
    }
  };
  struct Host {
    RouterHost plan;
    LegImpairment up, down;
    PortNat nat;
    std::vector<Fault> faults;
    std::size_t remapsDone = 0;
    Counters counters;
  };

  void applyRemapsDue(Host& host, double nowMs);
  std::optional<std::size_t> hostWithAddress(std::uint32_t address) const;
  // Decides the packet's fate on one leg, counts its losses, holds and duplicates, and schedules
  // its copies for the next stage; returns how many copies it scheduled.
  int pass(LegImpairment& leg, DirectionCounters& counters, const Host& host, Stage next,
           std::size_t toHost, std::vector<std::uint8_t> packet, double atMs);

  std::vector<Host> hosts_;
  std::priority_queue<Event, std::vector<Event>, Later> events_;
  std::uint64_t nextOrder_ = 0;
};

}  // namespace skyweave::weather
