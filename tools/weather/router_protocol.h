// What the library and the router process say to each other over their socket, one JSON
// document per line: the plan going in; the hosts' holder processes (or why the network could
// not start) coming back; then, on each "counters" request, every host's counters.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "weather_network.h"
#include "weather_router.h"

namespace skyweave::weather {

struct RouterPlan {
  std::vector<RouterHost> hosts;
  std::uint64_t seed = 0;
  std::vector<Fault> faults;
};

// The router's answer once it has set up (or failed to set up) the namespaces: for each host in
// the plan's order, the process holding its namespace.
struct RouterReady {
  std::string error;  // empty when the network is up
  std::vector<pid_t> holders;
};

inline constexpr std::string_view countersRequest = "counters";

// Each encodes to one line without its line end; each decode throws std::invalid_argument on a
// line it cannot read.
std::string encodePlan(const RouterPlan& plan);
RouterPlan decodePlan(std::string_view line);
std::string encodeReady(const RouterReady& ready);
RouterReady decodeReady(std::string_view line);
std::string encodeCounters(const std::vector<Counters>& counters);
std::vector<Counters> decodeCounters(std::string_view line);

}  // namespace skyweave::weather
