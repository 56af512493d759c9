// The space around the sphere cut into cubes whose side is the chord of a reach: every point
// within the reach of another lies in that point's cube or one of its 26 neighbours, whatever
// the latitude, at the poles and across the antimeridian alike. The spatial index files pilots
// by cube; the cluster names its NATS subjects after them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geo.h"

namespace skyweave::server {

class CubeGrid {
 public:
  struct Cube {
    std::int64_t x, y, z;  // each from 0 to about 2 / side
  };

  explicit CubeGrid(double reachNm)
      : side_(std::max(std::sqrt(chordSquaredOfNm(reachNm)), kSmallestSide)) {}

  Cube cubeOf(const UnitVector& where) const {
    auto along = [this](double v) {
      return static_cast<std::int64_t>(std::floor((std::clamp(v, -1.0, 1.0) + 1.0) / side_));
    };
    return {along(where.x), along(where.y), along(where.z)};
  }
  // One number per cube; coordinates below 0 have no cube.
  static std::uint64_t keyOf(std::int64_t x, std::int64_t y, std::int64_t z) {
    return (static_cast<std::uint64_t>(x) << 42) | (static_cast<std::uint64_t>(y) << 21) |
           static_cast<std::uint64_t>(z);
  }
  std::uint64_t keyOf(const UnitVector& where) const {
    const Cube c = cubeOf(where);
    return keyOf(c.x, c.y, c.z);
  }
  // Calls visit(x, y, z) for the cube of where and each of its neighbours.
  template <typename Visit>
  void forEachAround(const UnitVector& where, Visit&& visit) const {
    const Cube centre = cubeOf(where);
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
          const std::int64_t x = centre.x + dx, y = centre.y + dy, z = centre.z + dz;
          if (x >= 0 && y >= 0 && z >= 0) visit(x, y, z);
        }
      }
    }
  }

 private:
  // Cubes no smaller than this keep every coordinate within 21 bits.
  static constexpr double kSmallestSide = 2.0 / (1 << 20);

  double side_;
};

}  // namespace skyweave::server
