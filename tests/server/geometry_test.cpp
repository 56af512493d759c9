/*
 * Checks greatCircleNm on unit vectors from unitVectorOf, including across the antimeridian, near
 * the poles and between antipodes. It checks that antipodeOf lands half the Earth away with
 * longitude in [-180, 180). It checks that SpatialIndex, after add and sort, returns from
 * forEachNear every place within reach, each with the vector it was added with. Random places are
 * seeded so each run uses the same points.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "geo.h"
#include "spatial_index.h"

namespace skyweave::server {
namespace {

TEST(GreatCircle, DistancesAcrossTheAntimeridianAndThePoles) {
  struct Case {
    const char* name;
    double lat1, lon1, lat2, lon2;
    double expectedNm;
  };
  // Half the circumference, the distance between antipodes.
  const double halfEarthNm = 3.14159265358979 * kEarthRadiusNm;
  // The expected values follow from 60 nm per degree of arc. One minute of latitude gives 1 nm. A
  // degree of longitude on the equator gives 60 nm, but only 30 nm at latitude 60. Across the
  // north pole, 0.1° on each side gives 0.2°, which is 12 nm.
  const Case cases[] = {
      {"same point", 47.5, 8.5, 47.5, 8.5, 0.0},
      {"one minute of latitude", 10.0, 20.0, 10.0 + 1.0 / 60, 20.0, 1.0},
      {"across the antimeridian on the equator", 0.0, 179.5, 0.0, -179.5, 60.0},
      {"longitude written past 180", 0.0, 179.5, 0.0, 180.5, 60.0},
      {"over the north pole", 89.9, 0.0, 89.9, 180.0, 12.0},
      {"near the south pole, far apart in longitude", -89.95, -90.0, -89.95, 90.0, 6.0},
      {"antipodes", 47.0, 8.0, -47.0, -172.0, halfEarthNm},
      {"a degree of longitude at 60 degrees", 60.0, 0.0, 60.0, 1.0, 30.0},
  };
  for (const Case& c : cases) {
    const double nm = greatCircleNm(unitVectorOf(c.lat1, c.lon1), unitVectorOf(c.lat2, c.lon2));
    // The tolerance is 0.05 nm plus 0.1% of the expected distance, so a 60 nm case may be off by
    // 0.11 nm.
    EXPECT_NEAR(nm, c.expectedNm, 0.05 + c.expectedNm * 1e-3) << c.name;
  }
}

TEST(GreatCircle, AntipodeIsHalfTheEarthAwayInAnotherCell) {
  // The point at longitude 180 checks that its antipode still falls inside [-180, 180).
  const LatLon points[] = {{47.5, 8.5}, {0.0, 0.0}, {-33.9, 151.2}, {89.0, -179.9}, {10, 180}};
  for (const LatLon point : points) {
    const LatLon away = antipodeOf(point);
    EXPECT_GE(away.longitudeDeg, -180.0);
    EXPECT_LT(away.longitudeDeg, 180.0);
    EXPECT_NEAR(greatCircleNm(unitVectorOf(point.latitudeDeg, point.longitudeDeg),
                              unitVectorOf(away.latitudeDeg, away.longitudeDeg)),
                3.14159265358979 * kEarthRadiusNm, 0.01);
  }
}

// Whatever the reach, every pilot within it is among those the index hands out: pilots scattered
// over the globe and crowded at the poles and across the antimeridian, where latitude and
// longitude cells would split them.
TEST(SpatialIndex, FindsEveryPilotWithinReach) {
  // A fixed seed makes the 900 places the same on every run.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> anywhereLat(-90, 90), anywhereLon(-180, 180),
      near(-1.5, 1.5);
  std::vector<UnitVector> places;
  for (int i = 0; i < 300; ++i) {
    places.push_back(unitVectorOf(anywhereLat(random), anywhereLon(random)));
  }
  // Four crowds of 150 each, within 1.5° of a pole, of the antimeridian or of an ordinary spot,
  // are added to the 300 scattered places.
  for (const LatLon crowd :
       {LatLon{89.5, 0}, LatLon{-89.9, 120}, LatLon{10, 179.9}, LatLon{47, 8}}) {
    for (int i = 0; i < 150; ++i) {
      places.push_back(
          unitVectorOf(crowd.latitudeDeg + near(random), crowd.longitudeDeg + near(random)));
    }
  }
  for (const double reachNm : {0.5, 20.0, 110.0, 3000.0, 20000.0}) {
    SpatialIndex<int> index(reachNm);
    for (std::size_t i = 0; i < places.size(); ++i) index.add(places[i], static_cast<int>(i));
    index.sort();
    std::size_t handedOut = 0, misplaced = 0;
    for (const UnitVector& from : places) {
      std::set<int> found;
      // The index may hand out places beyond reach or the same place twice. The set removes
      // repeats, and only its coverage is checked.
      index.forEachNear(from, [&](const UnitVector& where, int i) {
        // Coordinates are compared exactly, so the index must return the stored vector itself, not
        // a recomputed one.
        misplaced += where.x != places[i].x || where.y != places[i].y || where.z != places[i].z;
        found.insert(i);
      });
      handedOut += found.size();
      for (std::size_t i = 0; i < places.size(); ++i) {
        if (greatCircleNm(from, places[i]) <= reachNm) {
          ASSERT_TRUE(found.contains(static_cast<int>(i))) << reachNm << " nm";
        }
      }
    }
    EXPECT_EQ(misplaced, 0u) << "each pilot handed out with its own place";
    if (reachNm <= 20.0) {
      // With 900 places this allows fewer than 81000 hand-outs, a tenth of all pairs.
      EXPECT_LT(handedOut, places.size() * places.size() / 10) << "hardly an index at " << reachNm;
    }
  }
}

}  // namespace
}  // namespace skyweave::server
