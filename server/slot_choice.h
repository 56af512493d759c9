// Which pilots a receiver sees, and in which of its 19 slots. Re-chosen about once a second with
// hysteresis, so that pilots near the edge of the range or of the nearest nineteen do not flap in
// and out: an occupant keeps its slot until it is clearly beyond the range or clearly farther
// than a pilot waiting outside.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "wire/vocabulary.h"

namespace skyweave::server {

inline constexpr int kSlotsPerReceiver = kLastSlot - kFirstSlot + 1;

// An occupant stays while it is within range times this.
inline constexpr double kKeepRangeFactor = 1.1;
// A pilot outside the table displaces the farthest occupant only when nearer than this times
// the occupant's distance.
inline constexpr double kDisplaceFactor = 0.8;

using PilotKey = std::uint64_t;  // never 0
inline constexpr PilotKey kNoPilot = 0;

// Index 0 (kUserSlot) is unused so that an index is a slot number.
using SlotOccupants = std::array<PilotKey, kSlotCount>;

struct Candidate {
  PilotKey pilot;
  double distanceNm;
};

// Returns the new occupants. candidates are the pilots this receiver may see with their
// distances (those of the current occupants included; an occupant missing from it leaves). An
// occupant stays within rangeNm * kKeepRangeFactor; newcomers must be within rangeNm; free slots
// go to the nearest newcomers, lowest slot number first; then the nearest remaining newcomer
// displaces the farthest occupant, in its slot, while nearer than kDisplaceFactor times it. A
// pinned pilot (a crew member's pilot) takes a slot whatever its distance and is never displaced.
SlotOccupants chooseSlots(const SlotOccupants& current, std::vector<Candidate> candidates,
                          double rangeNm, std::optional<PilotKey> pinned);

}  // namespace skyweave::server
