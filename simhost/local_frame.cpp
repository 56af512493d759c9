/*
 * Converts between geodetic coordinates and a local east-up-south frame through earth-centred
 * Cartesian coordinates on the WGS-84 ellipsoid. TangentPlane fixes an origin at zero height and
 * three unit axes once. toLocal projects offsets from that origin onto the axes, and toWorld
 * rebuilds the earth-centred point and iterates back to latitude and height. LocalFrame holds one
 * plane and replaces it either at the centre of the aircraft's one-degree cell or exactly at the
 * aircraft.
 */
#include "simhost/local_frame.h"

#include <cmath>
#include <numbers>

namespace simhost {
namespace {

constexpr double kSemiMajorAxis = 6378137.0;  // WGS-84, metres
constexpr double kFlattening = 1.0 / 298.257223563;
constexpr double kEccentricitySquared = kFlattening * (2.0 - kFlattening);
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

void toEarthCentred(const Geodetic& world, double out[3]) {
  const double lat = world.latitude * kRadiansPerDegree;
  const double lon = world.longitude * kRadiansPerDegree;
  const double sinLat = std::sin(lat);
  // The radius of curvature across the meridian at this latitude.
  const double primeVertical =
      kSemiMajorAxis / std::sqrt(1.0 - kEccentricitySquared * sinLat * sinLat);
  out[0] = (primeVertical + world.elevation) * std::cos(lat) * std::cos(lon);
  out[1] = (primeVertical + world.elevation) * std::cos(lat) * std::sin(lon);
  out[2] = (primeVertical * (1.0 - kEccentricitySquared) + world.elevation) * sinLat;
}

// Iterates latitude and height to convergence; a few rounds reach well below a millimetre
// anywhere near the surface.
Geodetic fromEarthCentred(const double p[3]) {
  const double lon = std::atan2(p[1], p[0]);
  const double distance = std::hypot(p[0], p[1]);
  // The starting guess is the latitude the point would have at zero height.
  double lat = std::atan2(p[2], distance * (1.0 - kEccentricitySquared));
  double height = 0.0;
  // Runs a fixed eight rounds with no convergence test.
  for (int round = 0; round < 8; ++round) {
    const double sinLat = std::sin(lat);
    const double primeVertical =
        kSemiMajorAxis / std::sqrt(1.0 - kEccentricitySquared * sinLat * sinLat);
    height = distance / std::cos(lat) - primeVertical;
    lat = std::atan2(
        p[2], distance * (1.0 - kEccentricitySquared * primeVertical / (primeVertical + height)));
  }
  return {lat / kRadiansPerDegree, lon / kRadiansPerDegree, height};
}

}  // namespace

TangentPlane::TangentPlane(double originLatitude, double originLongitude)
    : latitude_(originLatitude), longitude_(originLongitude) {
  toEarthCentred({originLatitude, originLongitude, 0.0}, origin_);
  const double lat = originLatitude * kRadiansPerDegree;
  const double lon = originLongitude * kRadiansPerDegree;
  east_[0] = -std::sin(lon);
  east_[1] = std::cos(lon);
  east_[2] = 0.0;
  north_[0] = -std::sin(lat) * std::cos(lon);
  north_[1] = -std::sin(lat) * std::sin(lon);
  north_[2] = std::cos(lat);
  up_[0] = std::cos(lat) * std::cos(lon);
  up_[1] = std::cos(lat) * std::sin(lon);
  up_[2] = std::sin(lat);
}

LocalPoint TangentPlane::toLocal(const Geodetic& world) const {
  double p[3];
  toEarthCentred(world, p);
  const double d[3] = {p[0] - origin_[0], p[1] - origin_[1], p[2] - origin_[2]};
  auto dot = [&d](const double axis[3]) {
    return d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
  };
  // The axes are x east, y up and z south, hence the negated north.
  return {dot(east_), dot(up_), -dot(north_)};
}

Geodetic TangentPlane::toWorld(const LocalPoint& local) const {
  const double east = local.x, up = local.y, north = -local.z;
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = origin_[i] + east * east_[i] + north * north_[i] + up * up_[i];
  return fromEarthCentred(p);
}

void LocalFrame::placeFor(const Geodetic& aircraft) {
  // 47.83 becomes 47.5; -122.25 floors to -123 and becomes -122.5.
  plane_ = TangentPlane(std::floor(aircraft.latitude) + 0.5, std::floor(aircraft.longitude) + 0.5);
}

bool LocalFrame::needsShift(const Geodetic& aircraft) const {
  const LocalPoint local = plane_.toLocal({aircraft.latitude, aircraft.longitude, 0.0});
  // Elevation is forced to zero, so only horizontal distance from the origin is compared.
  return std::hypot(local.x, local.z) > kSceneryShiftMeters;
}

void LocalFrame::shiftTo(const Geodetic& aircraft) {
  // Unlike placeFor, centres the plane exactly on the aircraft.
  plane_ = TangentPlane(aircraft.latitude, aircraft.longitude);
}

}  // namespace simhost
