#include "geo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace skyweave::server {

namespace {
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
}

UnitVector unitVectorOf(double latitudeDeg, double longitudeDeg) {
  const double lat = std::clamp(latitudeDeg, -90.0, 90.0) * kRadiansPerDegree;
  const double lon = longitudeDeg * kRadiansPerDegree;
  return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// The chord between two unit vectors gives the central angle as 2 asin(chord / 2), which stays
// accurate for small distances where acos of a dot product would lose them.
double greatCircleNm(const UnitVector& a, const UnitVector& b) {
  const double halfChord = std::min(1.0, std::sqrt(chordSquared(a, b)) / 2.0);
  return 2.0 * std::asin(halfChord) * kEarthRadiusNm;
}

double chordSquaredOfNm(double distanceNm) {
  const double halfAngle = std::min(distanceNm / kEarthRadiusNm, std::numbers::pi) / 2.0;
  const double chord = 2.0 * std::sin(halfAngle);
  return chord * chord;
}

LatLon antipodeOf(LatLon point) {
  double longitude = std::fmod(point.longitudeDeg + 360.0, 360.0);  // (-360, 360)
  if (longitude < 0) longitude += 360.0;                            // [0, 360)
  return {-point.latitudeDeg, longitude - 180.0};
}

}  // namespace skyweave::server
