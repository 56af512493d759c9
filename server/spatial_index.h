// Pilots by place, for finding the ones near a receiver without looking at everyone. Places are
// unit vectors, filed by the cube of a CubeGrid whose side is the chord of the reach.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cube_grid.h"
#include "geo.h"

namespace skyweave::server {

template <typename Item>
class SpatialIndex {
 public:
  explicit SpatialIndex(double reachNm) : grid_(reachNm) {}

  void clear() { entries_.clear(); }
  void add(const UnitVector& where, Item item) {
    entries_.push_back({grid_.keyOf(where), where, item});
  }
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
    grid_.forEachAround(where, [&](std::int64_t x, std::int64_t y, std::int64_t z) {
      const std::uint64_t cell = CubeGrid::keyOf(x, y, z);
      auto at = std::lower_bound(entries_.begin(), entries_.end(), cell,
                                 [](const Entry& e, std::uint64_t c) { return e.cell < c; });
      for (; at != entries_.end() && at->cell == cell; ++at) visit(at->where, at->item);
    });
  }

 private:
  struct Entry {
    std::uint64_t cell;
    UnitVector where;
    Item item;
  };

  CubeGrid grid_;
  std::vector<Entry> entries_;
};

}  // namespace skyweave::server
