// Pilots by place, for finding the ones near a receiver without looking at everyone. Places are
// unit vectors; the index cuts the space around the sphere into cubes whose side is the chord of
// the reach, so every pilot within reach of a point lies in the point's cube or one of its 26
// neighbours, whatever the latitude, at the poles and across the antimeridian alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geo.h"

namespace skyweave::server {

template <typename Item>
class SpatialIndex {
 public:
  explicit SpatialIndex(double reachNm)
      : side_(std::max(std::sqrt(chordSquaredOfNm(reachNm)), kSmallestSide)) {}

  void clear() { entries_.clear(); }
  void add(const UnitVector& where, Item item) { entries_.push_back({cellOf(where), where, item}); }
  // Call after the adds and before the lookups.
  void sort() {
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.cell < b.cell; });
  }

  // Calls visit(place, item) for every item in the cube of where and its neighbours: all those
  // within the reach, and some beyond it. The places are kept beside the items, so that a crowd
  // is measured from one array.
  template <typename Visit>
  void forEachNear(const UnitVector& where, Visit&& visit) const {
    const Coordinates centre = coordinatesOf(where);
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
          const std::int64_t x = centre.x + dx, y = centre.y + dy, z = centre.z + dz;
          if (x < 0 || y < 0 || z < 0) continue;
          const std::uint64_t cell = keyOf(x, y, z);
          auto at = std::lower_bound(entries_.begin(), entries_.end(), cell,
                                     [](const Entry& e, std::uint64_t c) { return e.cell < c; });
          for (; at != entries_.end() && at->cell == cell; ++at) visit(at->where, at->item);
        }
      }
    }
  }

 private:
  // Cubes no smaller than this keep every coordinate within 21 bits.
  static constexpr double kSmallestSide = 2.0 / (1 << 20);

  struct Coordinates {
    std::int64_t x, y, z;
  };
  struct Entry {
    std::uint64_t cell;
    UnitVector where;
    Item item;
  };

  Coordinates coordinatesOf(const UnitVector& where) const {
    auto along = [this](double v) {
      return static_cast<std::int64_t>(std::floor((std::clamp(v, -1.0, 1.0) + 1.0) / side_));
    };
    return {along(where.x), along(where.y), along(where.z)};
  }
  static std::uint64_t keyOf(std::int64_t x, std::int64_t y, std::int64_t z) {
    return (static_cast<std::uint64_t>(x) << 42) | (static_cast<std::uint64_t>(y) << 21) |
           static_cast<std::uint64_t>(z);
  }
  std::uint64_t cellOf(const UnitVector& where) const {
    const Coordinates c = coordinatesOf(where);
    return keyOf(c.x, c.y, c.z);
  }

  double side_;
  std::vector<Entry> entries_;
};

}  // namespace skyweave::server
