// World (latitude, longitude, elevation above sea level on the WGS-84 ellipsoid) to the
// simulator's local frame and back. The local frame is a tangent plane: x east, y up, z south
// (minus north), in metres, with its origin at sea level. The origin sits on the one-degree
// cell of the user's aircraft, taken by truncation toward zero (47.9 and 47.1 share cell 47;
// -122.5 lies in cell -122), at the cell's integral latitude and longitude, so that two
// simulators whose aircraft are in the same cell share one frame.
#pragma once

namespace simhost {

struct Geodetic {
  double latitude, longitude, elevation;  // degrees, degrees, metres
};

struct LocalPoint {
  double x, y, z;  // metres: east, up, south
};

// A tangent plane about any origin on the ellipsoid.
class TangentPlane {
 public:
  TangentPlane(double originLatitude, double originLongitude);
  LocalPoint toLocal(const Geodetic& world) const;
  Geodetic toWorld(const LocalPoint& local) const;
  double originLatitude() const { return latitude_; }
  double originLongitude() const { return longitude_; }

 private:
  double latitude_, longitude_;
  double origin_[3];       // earth-centred coordinates of the origin
  double east_[3], north_[3], up_[3];
};

class LocalFrame {
 public:
  LocalFrame() : plane_(0.0, 0.0) {}

  // Puts the origin on the cell of the given position; returns true if the origin moved.
  bool anchorOn(double latitude, double longitude);
  LocalPoint toLocal(const Geodetic& world) const { return plane_.toLocal(world); }
  Geodetic toWorld(const LocalPoint& local) const { return plane_.toWorld(local); }
  const TangentPlane& plane() const { return plane_; }

  static int cellOf(double degrees);  // truncation toward zero

 private:
  TangentPlane plane_;
};

}  // namespace simhost
