/*
 * Converts between latitude, longitude and elevation and Earth-fixed coordinates. Going forward,
 * it scales the ellipsoid's normal. Going back, it refines the latitude twice and then derives the
 * height in whichever way stays well conditioned.
 */
#include "inbound/earth_fixed.h"

#include <cmath>
#include <numbers>

namespace skyweave {
namespace {

constexpr double kEquatorRadius = 6378137.0;
constexpr double kFlattening = 1.0 / 298.257223563;
// The eccentricity squared, derived from the flattening.
constexpr double kEccentricity2 = kFlattening * (2.0 - kFlattening);
constexpr double kPoleRadius = kEquatorRadius * (1.0 - kFlattening);
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

}  // namespace

EarthFixed earthFixedOf(const Geodetic& place) {
  const double latitude = place.latitudeDeg * kRadiansPerDegree;
  const double longitude = place.longitudeDeg * kRadiansPerDegree;
  const double sinLatitude = std::sin(latitude);
  const double cosLatitude = std::cos(latitude);
  // The radius of curvature along the prime vertical. At the equator, sinLatitude is 0, so this
  // equals kEquatorRadius: latitude 0, longitude 0, elevation 0 gives (6378137, 0, 0).
  const double normal =
      kEquatorRadius / std::sqrt(1.0 - kEccentricity2 * sinLatitude * sinLatitude);
  const double across = (normal + place.elevationMeters) * cosLatitude;
  return {across * std::cos(longitude), across * std::sin(longitude),
          (normal * (1.0 - kEccentricity2) + place.elevationMeters) * sinLatitude};
}

// Bowring's method: one step from his starting latitude is already within a millimetre at
// flight levels; a second makes it so at any height.
Geodetic geodeticOf(const EarthFixed& place) {
  const double across = std::hypot(place.x, place.y);
  const double longitude = std::atan2(place.y, place.x);
  const double secondEccentricity2 = kEccentricity2 / (1.0 - kEccentricity2);
  // Starting latitude: the geocentric angle with the axis ratio applied.
  double latitude = std::atan2(place.z, across * (1.0 - kFlattening));
  for (int step = 0; step < 2; ++step) {
    // The reduced (parametric) latitude belonging to the current estimate.
    const double reduced = std::atan((1.0 - kFlattening) * std::tan(latitude));
    const double sinReduced = std::sin(reduced);
    const double cosReduced = std::cos(reduced);
    latitude = std::atan2(
        place.z + secondEccentricity2 * kPoleRadius * sinReduced * sinReduced * sinReduced,
        across - kEccentricity2 * kEquatorRadius * cosReduced * cosReduced * cosReduced);
  }
  const double sinLatitude = std::sin(latitude);
  const double normal =
      kEquatorRadius / std::sqrt(1.0 - kEccentricity2 * sinLatitude * sinLatitude);
  // Near the poles the height comes better from z.
  const double elevation = std::fabs(latitude) < std::numbers::pi / 4
                               ? across / std::cos(latitude) - normal
                               : place.z / sinLatitude - normal * (1.0 - kEccentricity2);
  return {latitude / kRadiansPerDegree, longitude / kRadiansPerDegree, elevation};
}

}  // namespace skyweave
