// World (latitude, longitude, elevation above sea level on the WGS-84 ellipsoid) to the
// simulator's local frame and back. The local frame is a tangent plane: x east, y up, z south
// (minus north), in metres, with its origin at sea level near the user's aircraft. As in the
// real simulator the origin moves only with a scenery shift: at load it sits at the centre of
// the aircraft's one-degree cell (so simulators started in one cell share it); once the
// aircraft is far from it, a shift puts it under the aircraft. Two simulators in one cell
// therefore need not share a frame: one that flew in from elsewhere, or shifted, has its own.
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
  double origin_[3];  // earth-centred coordinates of the origin
  double east_[3], north_[3], up_[3];
};

class LocalFrame {
 public:
  // An aircraft farther than this from the origin makes the simulator shift the scenery.
  static constexpr double kSceneryShiftMeters = 100000.0;

  LocalFrame() : plane_(0.0, 0.0) {}

  // The origin for an aircraft at load: the centre of its one-degree cell.
  void placeFor(const Geodetic& aircraft);
  // Whether the aircraft has gone far enough from the origin for a scenery shift.
  bool needsShift(const Geodetic& aircraft) const;
  // A scenery shift: the origin goes under the aircraft.
  void shiftTo(const Geodetic& aircraft);

  LocalPoint toLocal(const Geodetic& world) const { return plane_.toLocal(world); }
  Geodetic toWorld(const LocalPoint& local) const { return plane_.toWorld(local); }
  const TangentPlane& plane() const { return plane_; }

 private:
  TangentPlane plane_;
};

}  // namespace simhost
