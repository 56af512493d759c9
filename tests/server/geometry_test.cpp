#include <gtest/gtest.h>

#include "geo.h"

namespace skyweave::server {
namespace {

TEST(GreatCircle, DistancesAcrossTheAntimeridianAndThePoles) {
  struct Case {
    const char* name;
    double lat1, lon1, lat2, lon2;
    double expectedNm;
  };
  const double halfEarthNm = 3.14159265358979 * kEarthRadiusNm;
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
    const double nm =
        greatCircleNm(unitVectorOf(c.lat1, c.lon1), unitVectorOf(c.lat2, c.lon2));
    EXPECT_NEAR(nm, c.expectedNm, 0.05 + c.expectedNm * 1e-3) << c.name;
  }
}

TEST(GreatCircle, AntipodeIsHalfTheEarthAwayInAnotherCell) {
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

}  // namespace
}  // namespace skyweave::server
