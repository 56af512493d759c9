/*
 * Turns --weather values into one profile for each pilot of the scenario. A bare value sets the
 * shared profile, and a PILOT=PROFILE value sets one pilot's own profile; each name is checked
 * against the known profiles and pilots as it is read. A pilot's own profile wins over the shared
 * one, and pilots covered by neither get the lan profile.
 */
#include "weather_plan.h"

#include <optional>
#include <stdexcept>

namespace skyweave::demo {
namespace {

constexpr const char* kNoWeather = "lan";

// The profile's name once it is known to exist (profileNamed throws naming the known ones).
std::string checkedProfile(const std::string& name) { return weather::profileNamed(name).name; }

void setOnce(std::optional<std::string>& slot, const std::string& profile,
             const std::string& whose) {
  // Giving the same profile twice is accepted. Only a second, different profile for the same slot
  // throws: A then A passes, A then B fails.
  if (slot && *slot != profile)
    throw std::invalid_argument("--weather gives " + whose + " both " + *slot + " and " + profile);
  slot = profile;
}

}  // namespace

WeatherPlan weatherPlanFrom(const Scenario& scenario, const std::vector<std::string>& values) {
  std::optional<std::string> everyPilot;
  std::map<std::string, std::optional<std::string>> own;
  for (const std::string& value : values) {
    const std::size_t equals = value.find('=');
    if (equals == std::string::npos) {
      setOnce(everyPilot, checkedProfile(value), "every pilot");
      continue;
    }
    const std::string pilot = value.substr(0, equals);
    try {
      scenario.pilot(pilot);
    } catch (const std::out_of_range&) {
      std::string known;
      for (const PilotPlan& plan : scenario.pilots)
        known += (known.empty() ? "" : ", ") + plan.name;
      throw std::invalid_argument("--weather names the pilot " + pilot +
                                  ", who does not fly; the pilots are " + known);
    }
    // own[pilot] creates an empty slot on first use, so setOnce sees no earlier value. The pilot
    // is checked before its profile, so an unknown pilot is reported even when its profile is
    // unknown too.
    setOnce(own[pilot], checkedProfile(value.substr(equals + 1)), pilot);
  }
  WeatherPlan plan;
  for (const PilotPlan& pilot : scenario.pilots) {
    const auto found = own.find(pilot.name);
    // When a pilot is found in own, its optional is always set, because setOnce assigned it before
    // the map entry could be read here.
    plan.profiles[pilot.name] =
        found != own.end() ? *found->second : everyPilot.value_or(kNoWeather);
  }
  return plan;
}

}  // namespace skyweave::demo
