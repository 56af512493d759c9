#include <gmock/gmock.h>

#include <cmath>

#include "sim_fixture.h"

namespace simhost::testing {
namespace {

TEST(TangentPlaneTest, RoundTripsWellUnderACentimetreAcrossACell) {
  const TangentPlane plane(47.0, -122.0);
  for (double lat : {46.01, 47.0, 47.5, 47.99})
    for (double lon : {-122.99, -122.5, -122.0, -121.01})
      for (double el : {0.0, 1000.0, 11000.0}) {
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
  EXPECT_NEAR(north.z, -1112.0, 2.0);  // about 1112 m per hundredth of a degree of latitude
  EXPECT_NEAR(north.x, 0.0, 1e-6);
  const LocalPoint east = plane.toLocal({47.0, -121.99, 0.0});
  EXPECT_GT(east.x, 750.0);
  EXPECT_LT(std::abs(east.z), 1.0);
  EXPECT_NEAR(plane.toLocal({47.0, -122.0, 500.0}).y, 500.0, 1e-6);
}

TEST(LocalFrameTest, CellsAreTakenByTruncationTowardZero) {
  const std::pair<double, int> cases[] = {{47.9, 47}, {47.1, 47}, {-122.5, -122}, {-0.5, 0}, {0.5, 0}, {-1.0, -1}};
  for (const auto& [degrees, cell] : cases) EXPECT_EQ(LocalFrame::cellOf(degrees), cell) << degrees;
}

TEST(LocalFrameTest, TwoPositionsInOneCellShareTheFrame) {
  LocalFrame mine, theirs;
  EXPECT_TRUE(mine.anchorOn(47.9, -122.5));
  EXPECT_TRUE(theirs.anchorOn(47.1, -122.1));
  EXPECT_FALSE(theirs.anchorOn(47.2, -122.9));  // same cell: the origin stays
  const Geodetic point{47.5, -122.3, 900.0};
  const LocalPoint a = mine.toLocal(point), b = theirs.toLocal(point);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.z, b.z);
  LocalFrame elsewhere;
  elsewhere.anchorOn(48.1, -122.5);
  EXPECT_GT(std::abs(elsewhere.toLocal(point).z - a.z), 1000.0);
}

class WorldToLocalTest : public SimTest {
  void adjust(SimulatorOptions& options) override {
    options.flight.centreLatitude = 46.5;
    options.flight.centreLongitude = 7.5;
  }
};

TEST_F(WorldToLocalTest, HostFunctionUsesTheUserCellAndReanchorsWhenTheAircraftMoves) {
  EXPECT_EQ(sim().localFrame().plane().originLatitude(), 46.0);
  EXPECT_EQ(sim().localFrame().plane().originLongitude(), 7.0);
  double x, y, z;
  XPLMWorldToLocal(46.0, 7.0, 100.0, &x, &y, &z);
  EXPECT_NEAR(x, 0.0, 1e-6);
  EXPECT_NEAR(y, 100.0, 1e-6);
  EXPECT_NEAR(z, 0.0, 1e-6);

  // A multiplayer aircraft placed by the plug-in keeps its world position across a re-anchor.
  XPLMWorldToLocal(46.6, 7.6, 1200.0, &x, &y, &z);
  sim().data().set("sim/multiplayer/position/plane2_x", x);
  sim().data().set("sim/multiplayer/position/plane2_y", y);
  sim().data().set("sim/multiplayer/position/plane2_z", z);
  int on = 1;
  XPLMSetDatavi(XPLMFindDataRef("sim/operation/override/override_planepath"), &on, 0, 1);
  const LocalPoint north = sim().localFrame().toLocal({47.2, 7.5, 1000.0});  // the next cell up
  sim().data().set("sim/flightmodel/position/local_x", north.x);
  sim().data().set("sim/flightmodel/position/local_y", north.y);
  sim().data().set("sim/flightmodel/position/local_z", north.z);
  sim().runFrames(1);
  EXPECT_EQ(sim().localFrame().plane().originLatitude(), 47.0);
  const Geodetic plane2 = sim().localFrame().toWorld({sim().data().get("sim/multiplayer/position/plane2_x"),
                                                      sim().data().get("sim/multiplayer/position/plane2_y"),
                                                      sim().data().get("sim/multiplayer/position/plane2_z")});
  EXPECT_NEAR(plane2.latitude, 46.6, 1e-8);
  EXPECT_NEAR(plane2.longitude, 7.6, 1e-8);
  EXPECT_NEAR(plane2.elevation, 1200.0, 1e-3);
  // The user's own local position was rewritten in the new frame.
  EXPECT_NEAR(sim().data().get("sim/flightmodel/position/local_z"), sim().localFrame().toLocal({47.2, 7.5, 1000.0}).z, 1e-3);
  EXPECT_NEAR(sim().data().get("sim/flightmodel/position/latitude"), 47.2, 1e-9);
}

}  // namespace
}  // namespace simhost::testing
