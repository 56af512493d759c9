// The network weather a flight is flown in: a profile for each pilot's connection (the demo's
// --weather PROFILE for every pilot, --weather PILOT=PROFILE for one, which wins), the seed that
// fixes every packet's fate, and faults scheduled on the way.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scenario.h"
#include "weather_network.h"

namespace skyweave::demo {

struct WeatherPlan {
  std::map<std::string, std::string> profiles;  // by pilot name, for every pilot of the flight
  std::uint64_t seed = 1;
  // Times counted from the network's start, which comes a moment before the relays start.
  std::vector<weather::Fault> faults;
};

// The plan for the scenario's pilots from --weather values, in the order given: "PROFILE" for
// every pilot that names none of its own, "PILOT=PROFILE" for one pilot. Pilots that no value
// covers fly the lan profile. Throws std::invalid_argument naming the known profiles or pilots
// for a name that is neither, or when two values give one pilot (or every pilot) different
// profiles.
WeatherPlan weatherPlanFrom(const Scenario& scenario, const std::vector<std::string>& values);

}  // namespace skyweave::demo
