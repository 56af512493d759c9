#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

#include "sim_fixture.h"

namespace simhost::testing {
namespace {

// Path of the int-array dataref that OverrideTest writes element 0 of to stop and restart the
// flight model.
constexpr const char* kOverride = "sim/operation/override/override_planepath";

// Flies each pattern both ways and checks that what the aircraft shows agrees with how it
// actually moves: heading along the track, bank into the turn, constant speed and altitude.
class PatternTest : public SimTest,
                    public ::testing::WithParamInterface<std::tuple<Pattern, bool>> {
  // The options for each instance: pattern and direction come from the (Pattern, clockwise) tuple,
  // while size and speed are fixed. The speed of 70 is the figure the per-frame speed check below
  // compares against.
  void adjust(SimulatorOptions& options) override {
    options.flight.pattern = std::get<0>(GetParam());
    options.flight.clockwise = std::get<1>(GetParam());
    options.flight.sizeMeters = 2000;
    options.flight.speedMetersPerSecond = 70;
  }
};

TEST_P(PatternTest, AttitudeAgreesWithTheTrack) {
  const TangentPlane plane(47.5, -122.25);
  for (int step = 0; step < 60; ++step) {
    sim().runFor(5.0);
    const AircraftState before = sim().userAircraft();
    sim().runFrames(1);
    const AircraftState& now = sim().userAircraft();
    // Both samples are projected onto one fixed tangent plane, so their difference is one frame's
    // displacement in metres.
    const LocalPoint a = plane.toLocal(before.position), b = plane.toLocal(now.position);
    // Over one frame the heading points along the track, at the set speed and altitude.
    const double trackDegrees = std::atan2(b.x - a.x, -(b.z - a.z)) * 180 / std::numbers::pi;
    // The track angle is measured from the -z axis toward +x, so a step along +x gives 90 and one
    // along -z gives 0. std::remainder folds the difference into [-180, 180], so a track of 359
    // against a heading of 1 counts as -2, not 358.
    EXPECT_NEAR(std::remainder(trackDegrees - now.headingDegrees, 360.0), 0.0, 1.0) << step;
    // The factor 60 treats one frame as a sixtieth of a second. At 70 m/s a frame covers about
    // 1.167 m, and 1.167 × 60 gives back 70.
    EXPECT_NEAR(std::hypot(b.x - a.x, b.z - a.z) * 60.0, 70.0, 0.5) << step;
    // adjust() sets no altitude, so this checks that the option's default of 1000 m is held
    // exactly on every pattern.
    EXPECT_DOUBLE_EQ(now.position.elevation, 1000.0);
    // Turning right (heading growing) banks right (positive); turning left banks left.
    const double turn = std::remainder(now.headingDegrees - before.headingDegrees, 360.0);
    // The check is skipped where the heading barely changes or the wings are nearly level, such as
    // racetrack straights, where the sign of the bank says nothing about the turn.
    if (std::abs(turn) > 0.01 && std::abs(now.bankDegrees) > 1) {
      EXPECT_EQ(turn > 0, now.bankDegrees > 0) << step;
    }
  }
  // The dataref is a float, so the heading is narrowed the same way before the exact comparison.
  EXPECT_EQ(sim().data().get("sim/flightmodel/position/psi"),
            static_cast<float>(sim().userAircraft().headingDegrees));
  // Every element of the gear-deploy array must read 0, meaning all gear is up throughout the
  // flight.
  EXPECT_THAT(sim().data().getArray("sim/aircraft/parts/acf_gear_deploy"), ::testing::Each(0.0));
  EXPECT_GT(sim().data().get("sim/flightmodel/engine/ENGN_thro_use", 0), 0.0);
}

// Combine gives the cross product, 3 patterns × {false, true}, so six instances.
INSTANTIATE_TEST_SUITE_P(Patterns, PatternTest,
                         ::testing::Combine(::testing::Values(Pattern::Circle, Pattern::Racetrack,
                                                              Pattern::FigureEight),
                                            ::testing::Bool()));

// No pattern or direction is set, so this relies on the defaults being a counter-clockwise circle,
// which the left-bank sign below confirms.
TEST(FlightPlanTest, CircleKeepsItsRadiusAndTheBankOfACoordinatedTurn) {
  TemporaryFolder folder;
  SimulatorOptions options;
  options.folder = folder.path();
  options.flight.sizeMeters = 1500;
  options.flight.speedMetersPerSecond = 60;
  {
    // The simulator lives in an inner scope so that it is destroyed before its folder is removed
    // at the end of the test.
    Simulator sim(options);
    const TangentPlane plane(options.flight.centreLatitude, options.flight.centreLongitude);
    for (int i = 0; i < 10; ++i) {
      sim.runFor(7.0);
      const LocalPoint at = plane.toLocal(sim.userAircraft().position);
      EXPECT_NEAR(std::hypot(at.x, at.z), 1500.0, 1.0);
      // tan(bank) = v² / (r·g): 3600 / (1500 × 9.80665) ≈ 0.2447, so the bank is about 13.75
      // degrees, held to within 1e-6.
      const double expectedBank =
          std::atan(60.0 * 60.0 / (1500.0 * 9.80665)) * 180 / std::numbers::pi;
      EXPECT_NEAR(sim.userAircraft().bankDegrees, -expectedBank,
                  1e-6);  // counter-clockwise: left bank
    }
  }
  std::filesystem::remove_all(options.folder);
  // An unknown pattern name is rejected with invalid_argument rather than mapped to some default.
  EXPECT_THROW(parsePattern("square"), std::invalid_argument);
}

// At 250 kt with the turn radius of a standard-rate turn: level and straight, then turning at
// 3 degrees a second, then climbing straight, and back at the start's altitude after a lap.
TEST(FlightPlanTest, FormationPatternFliesStraightTurnsAtStandardRateClimbsAndCloses) {
  TemporaryFolder folder;
  SimulatorOptions options;
  options.folder = folder.path();
  options.flight.pattern = Pattern::Formation;
  // A rate of 3 degrees a second is 0.05236 rad/s, so the radius is 128.6 / 0.05236 ≈ 2456 m, the
  // radius a standard-rate turn gives at this speed.
  const double speed = 128.6, radius = speed / (3.0 * std::numbers::pi / 180);
  options.flight.speedMetersPerSecond = speed;
  options.flight.sizeMeters = radius;
  {
    Simulator sim(options);
    // A straight leg is radius/speed ≈ 19.1 s long, and a 180-degree turn at 3 degrees a second
    // takes 60 s. The lap is straight, turn, climbing straight and descending turn, ending at 2 ×
    // 19.1 + 120 ≈ 158.2 s.
    const double straightSeconds = radius / speed, turnSeconds = 60.0;
    // Each leg is sampled for one second starting at atSeconds, the middle of that leg. The
    // descending turn's rate spreads the straight's total climb (speed × gradient ×
    // straightSeconds) over its 60 s, so the aircraft ends the lap at the height it started.
    struct Leg {
      const char* what;
      double atSeconds;
      double turnDegreesPerSecond, climbMetersPerSecond;
    } legs[] = {{"straight", straightSeconds / 2, 0, 0},
                {"turn", straightSeconds + turnSeconds / 2, 3, 0},
                {"climb", 1.5 * straightSeconds + turnSeconds, 0, speed * kFormationClimbGradient},
                {"descending turn", 2 * straightSeconds + 1.5 * turnSeconds, 3,
                 -speed * kFormationClimbGradient * straightSeconds / turnSeconds}};
    for (const Leg& leg : legs) {
      // atSeconds is an absolute time, so the runs advance only the remainder; this relies on the
      // legs being listed in ascending time.
      sim.runFor(leg.atSeconds - sim.time());
      const AircraftState before = sim.userAircraft();
      sim.runFor(1.0);
      const AircraftState& after = sim.userAircraft();
      // Over the one-second sample the heading difference must equal the leg's turn rate in
      // degrees per second, and the climb difference its climb rate in metres per second.
      EXPECT_NEAR(std::remainder(before.headingDegrees - after.headingDegrees, 360.0),
                  leg.turnDegreesPerSecond, 0.01)
          << leg.what;  // counter-clockwise: the heading falls
      EXPECT_NEAR(after.position.elevation - before.position.elevation, leg.climbMetersPerSecond,
                  0.01)
          << leg.what;
    }
    // Running to the end of the lap checks that the climb and descent cancel, and that the heading
    // is back at 90 after the two 180-degree turns.
    sim.runFor(2 * straightSeconds + 2 * turnSeconds - sim.time());
    EXPECT_NEAR(sim.userAircraft().position.elevation, options.flight.altitudeMeters, 0.01);
    EXPECT_NEAR(sim.userAircraft().headingDegrees, 90, 0.5);
  }
  std::filesystem::remove_all(options.folder);
}

class OverrideTest : public SimTest {};

// The pattern runs for two seconds first, so the override interrupts an aircraft that is already
// moving.
TEST_F(OverrideTest, OverrideStopsTheFlightModelAndThePositionFollowsLocalXYZ) {
  sim().runFor(2.0);
  XPLMDataRef override = XPLMFindDataRef(kOverride);
  int on = 1, off = 0;
  // The override is set through the plug-in API rather than the fixture, the way a plug-in would
  // do it, before the position is written.
  XPLMSetDatavi(override, &on, 0, 1);
  // The target geodetic point is turned into local coordinates with the simulator's own frame, so
  // writing x, y and z should read back as 47.55, -122.31 and 1500.
  const LocalPoint target = sim().localFrame().toLocal({47.55, -122.31, 1500.0});
  XPLMSetDataf(XPLMFindDataRef("sim/flightmodel/position/local_x"), static_cast<float>(target.x));
  XPLMSetDataf(XPLMFindDataRef("sim/flightmodel/position/local_y"), static_cast<float>(target.y));
  XPLMSetDataf(XPLMFindDataRef("sim/flightmodel/position/local_z"), static_cast<float>(target.z));
  // Three seconds with the override on. The position must stay at the written point, and the
  // recorded track must also end there.
  sim().runFor(3.0);
  // Held where the plug-in put it, with latitude, longitude and elevation derived each frame.
  EXPECT_NEAR(sim().data().get("sim/flightmodel/position/latitude"), 47.55, 1e-6);
  EXPECT_NEAR(sim().data().get("sim/flightmodel/position/longitude"), -122.31, 1e-6);
  EXPECT_NEAR(sim().data().get("sim/flightmodel/position/elevation"), 1500.0, 0.01);
  EXPECT_NEAR(sim().track().back().latitude, 47.55, 1e-6);
  // Released: the pattern resumes from there, moving again.
  XPLMSetDatavi(override, &off, 0, 1);
  // One frame after release the aircraft has moved only about a frame's distance, so latitude
  // still matches to 1e-4 and the elevation is kept at the override height rather than reset.
  sim().runFrames(1);
  const Geodetic resumed = sim().userAircraft().position;
  EXPECT_NEAR(resumed.latitude, 47.55, 1e-4);
  EXPECT_NEAR(resumed.elevation, 1500.0, 0.01);
  // After a further second the combined change in latitude and longitude must exceed 1e-4 degrees,
  // showing that the pattern has resumed and is not still frozen.
  sim().runFor(1.0);
  EXPECT_GT(std::abs(sim().userAircraft().position.longitude - resumed.longitude) +
                std::abs(sim().userAircraft().position.latitude - resumed.latitude),
            1e-4);
}

}  // namespace
}  // namespace simhost::testing
