// The demo's --weather values made into a profile for each pilot.
#include <gtest/gtest.h>

#include <stdexcept>

#include "scenario.h"
#include "weather_plan.h"

namespace skyweave::demo {
namespace {

// Each case lists --weather values in order with the profile expected for each pilot. A bare value
// sets every pilot and "name=profile" sets one pilot; the named setting holds whether the bare
// value comes before or after it. A pilot left unset gets "lan", and repeating an identical value
// is accepted.
TEST(WeatherPlan, APilotsOwnProfileWinsOverEveryPilotsInAnyOrder) {
  const Scenario scenario = makeScenario(kShortestRunSeconds, 30);
  struct Case {
    std::vector<std::string> values;
    std::string alice, carol, dave;
  };
  for (const Case& c : std::vector<Case>{
           {{"home"}, "home", "home", "home"},
           {{"carol=bad-wifi"}, "lan", "bad-wifi", "lan"},
           {{"carol=bad-wifi", "home"}, "home", "bad-wifi", "home"},
           {{"home", "carol=bad-wifi", "alice=stress"}, "stress", "bad-wifi", "home"},
           {{"home", "home", "carol=lan", "carol=lan"}, "home", "lan", "home"},
       }) {
    const WeatherPlan plan = weatherPlanFrom(scenario, c.values);
    // The plan holds exactly one profile per pilot of the scenario.
    EXPECT_EQ(plan.profiles.size(), scenario.pilots.size());
    SCOPED_TRACE(c.values.back());
    EXPECT_EQ(plan.profiles.at("alice"), c.alice);
    EXPECT_EQ(plan.profiles.at("carol"), c.carol);
    EXPECT_EQ(plan.profiles.at("dave"), c.dave);
  }
}

// Each case must be refused with a message containing the listed text. An unknown profile lists
// "bad-wifi" among the known ones, and an unknown or empty pilot lists "alice". Two different bare
// values cite "every pilot", and two profiles for carol cite "carol".
TEST(WeatherPlan, UnknownNamesAndContradictionsAreRefusedNamingWhatIsKnown) {
  const Scenario scenario = makeScenario(kShortestRunSeconds, 30);
  struct Case {
    std::vector<std::string> values;
    std::string named;  // in the message
  };
  for (const Case& c : std::vector<Case>{
           {{"sunny"}, "bad-wifi"},
           {{"carol=sunny"}, "bad-wifi"},
           {{"zed=home"}, "alice"},
           {{"=home"}, "alice"},
           {{"home", "stress"}, "every pilot"},
           {{"carol=home", "carol=stress"}, "carol"},
       }) {
    try {
      weatherPlanFrom(scenario, c.values);
      // Reached only when no exception was thrown.
      ADD_FAILURE() << c.values.back() << " was taken";
    } catch (const std::invalid_argument& error) {
      // Exceptions of any other type leave the try and fail the test.
      EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace skyweave::demo
