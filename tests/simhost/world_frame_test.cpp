/*
 * Tests the simulator's geodetic-to-local conversions. TangentPlane maps latitude, longitude and
 * elevation to local x east, y up and z south around an origin, and back again. LocalFrame places
 * that origin at the centre of the one-degree cell holding the aircraft, keeps it while the
 * aircraft stays near enough, and moves it under the aircraft on a shift. The fixture tests check
 * the same rules through the host interface: XPLMWorldToLocal, the user aircraft's local position,
 * and multiplayer aircraft whose world position is derived each frame from their local one.
 * placePlane and planeWorld always convert through the simulator's current frame.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <optional>

#include "sim_fixture.h"

namespace simhost::testing {
namespace {

// Points run near each edge of the cell around the origin at three elevations; the round trip must
// agree within 1e-3 m locally and 1e-9 degrees.
TEST(TangentPlaneTest, RoundTripsWellUnderACentimetreAcrossACell) {
  const TangentPlane plane(47.0, -122.0);
  for (double lat : {46.01, 47.0, 47.5, 47.99})
    for (double lon : {-122.99, -122.5, -122.0, -121.01})
      for (double el : {0.0, 1000.0, 11000.0}) {
        // The point is converted out and back, then out again, so that errors in either direction
        // show up.
        const Geodetic back = plane.toWorld(plane.toLocal({lat, lon, el}));
        const LocalPoint again = plane.toLocal(back);
        const LocalPoint first = plane.toLocal({lat, lon, el});
        EXPECT_LT(std::hypot(again.x - first.x, again.y - first.y, again.z - first.z), 1e-3)
            << lat << ", " << lon << ", " << el;
        EXPECT_NEAR(back.latitude, lat, 1e-9);
        EXPECT_NEAR(back.longitude, lon, 1e-9);
        EXPECT_NEAR(back.elevation, el, 1e-3);
      }
}

TEST(TangentPlaneTest, AxesAreEastUpSouth) {
  const TangentPlane plane(47.0, -122.0);
  const LocalPoint origin = plane.toLocal({47.0, -122.0, 0.0});
  EXPECT_NEAR(std::hypot(origin.x, origin.y, origin.z), 0.0, 1e-6);
  const LocalPoint north = plane.toLocal({47.01, -122.0, 0.0});
  // z points south, so a point north of the origin has negative z.
  EXPECT_NEAR(north.z, -1112.0, 2.0);  // about 1112 m per hundredth of a degree of latitude
  EXPECT_NEAR(north.x, 0.0, 1e-6);
  const LocalPoint east = plane.toLocal({47.0, -121.99, 0.0});
  // A hundredth of a degree of longitude at 47 degrees is about cos 47 × 1112 ≈ 758 m, which
  // explains the lower bound of 750.
  EXPECT_GT(east.x, 750.0);
  EXPECT_LT(std::abs(east.z), 1.0);
  // y is the elevation above the origin, so 500 m gives y = 500.
  EXPECT_NEAR(plane.toLocal({47.0, -122.0, 500.0}).y, 500.0, 1e-6);
}

TEST(LocalFrameTest, OriginAtTheCellCentreAtLoadAndUnderTheAircraftAfterAShift) {
  // For example, 47.9, -122.5 lies in the cell spanning 47 to 48 and -123 to -122, whose centre is
  // 47.5, -122.5; 0.25, -0.25 lies in the cell spanning 0 to 1 and -1 to 0, centred at 0.5, -0.5.
  struct Case {
    Geodetic aircraft;
    double originLatitude, originLongitude;
  } cases[] = {
      {{47.9, -122.5, 900}, 47.5, -122.5},
      {{47.1, -122.01, 0}, 47.5, -122.5},  // the same cell: the same origin
      {{-0.5, 0.5, 0}, -0.5, 0.5},
      {{0.25, -0.25, 0}, 0.5, -0.5},
  };
  for (const Case& c : cases) {
    LocalFrame frame;
    frame.placeFor(c.aircraft);
    EXPECT_EQ(frame.plane().originLatitude(), c.originLatitude) << c.aircraft.latitude;
    EXPECT_EQ(frame.plane().originLongitude(), c.originLongitude) << c.aircraft.longitude;
    EXPECT_FALSE(frame.needsShift(c.aircraft)) << "anywhere in the cell is near enough";
    // shiftTo puts the origin under the aircraft, so its horizontal local position becomes zero;
    // only x and z are checked.
    frame.shiftTo(c.aircraft);
    const LocalPoint under = frame.toLocal(c.aircraft);
    EXPECT_NEAR(std::hypot(under.x, under.z), 0.0, 1e-6);
  }
  LocalFrame frame;
  frame.placeFor({47.5, 8.5, 0});
  // The distance is measured from the origin, not by cell. 89 km away needs no shift, while 111 km
  // does, and 1.5 degrees of longitude east is about 113 km.
  EXPECT_FALSE(frame.needsShift({48.3, 8.5, 0}));  // 89 km north, in the next cell
  EXPECT_TRUE(frame.needsShift({48.5, 8.5, 0}));   // 111 km
  EXPECT_TRUE(frame.needsShift({47.5, 10.0, 0}));  // 113 km east
}

// A multiplayer aircraft placed at a world position, through its local position.
void placePlane(int plane, const Geodetic& world) {
  // Only x, y and z are written; the latitude and longitude are left for the simulator to derive.
  const LocalPoint local = Simulator::current()->localFrame().toLocal(world);
  const std::string prefix = "sim/multiplayer/position/plane" + std::to_string(plane) + "_";
  for (const auto& [axis, value] : {std::pair{"x", local.x}, {"y", local.y}, {"z", local.z}})
    Simulator::current()->data().set(prefix + axis, value);
}

Geodetic planeWorld(int plane) {
  const DataRefs& data = Simulator::current()->data();
  const std::string prefix = "sim/multiplayer/position/plane" + std::to_string(plane) + "_";
  // The plane's world position is read back by converting its local position through the current
  // frame.
  return Simulator::current()->localFrame().toWorld(
      {data.get(prefix + "x"), data.get(prefix + "y"), data.get(prefix + "z")});
}

class WorldToLocalTest : public SimTest {
  void adjust(SimulatorOptions& options) override {
    // 46.6, 7.6 lies in the cell from 46 to 47 and 7 to 8, so the origin starts at 46.5, 7.5.
    options.flight.centreLatitude = 46.6;
    options.flight.centreLongitude = 7.6;
  }

 protected:
  // Puts the user's aircraft somewhere else, as a plug-in flying it would.
  void moveUserAircraft(const Geodetic& world) {
    int on = 1;
    XPLMSetDatavi(XPLMFindDataRef("sim/operation/override/override_planepath"), &on, 0, 1);
    const LocalPoint local = sim().localFrame().toLocal(world);
    sim().data().set("sim/flightmodel/position/local_x", local.x);
    sim().data().set("sim/flightmodel/position/local_y", local.y);
    sim().data().set("sim/flightmodel/position/local_z", local.z);
  }
};

TEST_F(WorldToLocalTest, OriginStartsAtTheCellCentreAndConvertsThere) {
  EXPECT_EQ(sim().localFrame().plane().originLatitude(), 46.5);
  EXPECT_EQ(sim().localFrame().plane().originLongitude(), 7.5);
  double x, y, z;
  // At the origin, x and z are zero and y equals the elevation.
  XPLMWorldToLocal(46.5, 7.5, 100.0, &x, &y, &z);
  EXPECT_NEAR(x, 0.0, 1e-6);
  EXPECT_NEAR(y, 100.0, 1e-6);
  EXPECT_NEAR(z, 0.0, 1e-6);
  // The user's aircraft is where its local position says.
  const Geodetic user =
      sim().localFrame().toWorld({sim().data().get("sim/flightmodel/position/local_x"),
                                  sim().data().get("sim/flightmodel/position/local_y"),
                                  sim().data().get("sim/flightmodel/position/local_z")});
  EXPECT_NEAR(user.latitude, sim().userAircraft().position.latitude, 1e-9);
}

// Whatever moves the origin - the aircraft going far, or a shift asked for - the user's
// aircraft keeps its place in the world; a multiplayer aircraft keeps its local position, so it
// lies elsewhere in the world (and its world position says so) until a plug-in places it again.
TEST_F(WorldToLocalTest, SceneryShiftsMoveTheOriginUnderTheUserButNotTheMultiplayerAircraft) {
  placePlane(2, {46.7, 7.7, 1200.0});
  sim().runFrames(1);
  const std::string plane2 = "sim/multiplayer/position/plane2_";
  // Plane 2's local position is recorded after one frame, so it can be compared after each shift.
  const LocalPoint plane2Local{sim().data().get(plane2 + "x"), sim().data().get(plane2 + "y"),
                               sim().data().get(plane2 + "z")};
  EXPECT_EQ(sim().sceneryShifts(), 0);

  struct Step {
    const char* what;
    std::optional<Geodetic> moveTo;  // else a shift is asked for
  } steps[] = {{"asked for", std::nullopt},
               {"the next cell is not far enough", Geodetic{47.3, 7.6, 1000.0}},
               {"gone far", Geodetic{47.8, 7.9, 1000.0}}};
  int shifts = 0;
  for (const Step& step : steps) {
    if (step.moveTo) {
      moveUserAircraft(*step.moveTo);
      sim().runFrames(1);
    } else {
      sim().shiftScenery();
    }
    // Only the requested shift and the far move should shift, and the running count must match
    // sceneryShifts.
    const bool shifted = !step.moveTo || std::string(step.what) == "gone far";
    shifts += shifted ? 1 : 0;
    EXPECT_EQ(sim().sceneryShifts(), shifts) << step.what;
    const Geodetic user = sim().userAircraft().position;
    if (shifted) {
      EXPECT_NEAR(sim().localFrame().plane().originLatitude(), user.latitude, 1e-9) << step.what;
      EXPECT_NEAR(sim().localFrame().plane().originLongitude(), user.longitude, 1e-9) << step.what;
    }
    const LocalPoint userLocal{sim().data().get("sim/flightmodel/position/local_x"),
                               sim().data().get("sim/flightmodel/position/local_y"),
                               sim().data().get("sim/flightmodel/position/local_z")};
    // The user's local position is rewritten, so it converts to the same world position under the
    // new origin.
    EXPECT_NEAR(sim().localFrame().toWorld(userLocal).latitude, user.latitude, 1e-8) << step.what;
    if (!shifted) continue;
    // A frame runs so that the simulator recomputes plane 2's latitude and longitude from its
    // unchanged local position.
    sim().runFrames(1);
    EXPECT_EQ(sim().data().get(plane2 + "x"), plane2Local.x) << step.what;
    EXPECT_EQ(sim().data().get(plane2 + "z"), plane2Local.z) << step.what;
    const Geodetic moved = planeWorld(2);
    EXPECT_GT(std::hypot(moved.latitude - 46.7, moved.longitude - 7.7), 0.01) << step.what;
    EXPECT_NEAR(sim().data().get(plane2 + "lat"), moved.latitude, 1e-9) << step.what;
    EXPECT_NEAR(sim().data().get(plane2 + "lon"), moved.longitude, 1e-9) << step.what;
  }
}

// The simulator derives a multiplayer aircraft's latitude, longitude and elevation from its local
// position; what a plug-in writes there is ignored.
TEST_F(WorldToLocalTest, MultiplayerWorldPositionIsDerivedFromTheLocalOne) {
  ASSERT_EQ(XPLMAcquirePlanes(nullptr, nullptr, nullptr), 1);
  // The written value is kept as what the plug-in wrote, but the next frame replaces the value the
  // simulator reports.
  XPLMSetDataf(XPLMFindDataRef("sim/multiplayer/position/plane4_lat"), 10.0f);
  placePlane(4, {46.55, 7.45, 800.0});
  sim().runFrames(1);
  EXPECT_NEAR(sim().data().get("sim/multiplayer/position/plane4_lat"), 46.55, 1e-9);
  EXPECT_NEAR(sim().data().get("sim/multiplayer/position/plane4_lon"), 7.45, 1e-9);
  EXPECT_NEAR(sim().data().get("sim/multiplayer/position/plane4_el"), 800.0, 1e-6);
  EXPECT_EQ(sim().data().at("sim/multiplayer/position/plane4_lat").pluginWritten[0], 10.0);
  XPLMReleasePlanes();
}

}  // namespace
}  // namespace simhost::testing
