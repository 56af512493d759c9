// Great-circle geometry on a spherical Earth. Positions are kept as unit vectors, so distances
// are exact across the antimeridian and at the poles, and comparing many distances costs a
// subtraction and a dot product each.
#pragma once

namespace skyweave::server {

inline constexpr double kEarthRadiusNm = 3440.065;  // mean radius, 6371.0 km

struct UnitVector {
  double x = 0, y = 0, z = 0;
};

// Latitude and longitude in degrees; any longitude (wrapped), latitude clamped to [-90, 90].
UnitVector unitVectorOf(double latitudeDeg, double longitudeDeg);

// Great-circle distance in nautical miles between two points on the sphere.
double greatCircleNm(const UnitVector& a, const UnitVector& b);

// The square of the straight-line distance between two points of the unit sphere: it grows with
// the great-circle distance, so it orders points as that does, at the cost of a dot product.
inline double chordSquared(const UnitVector& a, const UnitVector& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}
// chordSquared of two points distanceNm apart (half the globe at most).
double chordSquaredOfNm(double distanceNm);

// The point diametrically opposite (latitude negated, longitude shifted by 180 degrees into
// [-180, 180)).
struct LatLon {
  double latitudeDeg, longitudeDeg;
};
LatLon antipodeOf(LatLon point);

}  // namespace skyweave::server
