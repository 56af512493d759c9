/*
 * Tests chooseSlots, which takes the previous slot occupants, candidates with their distances, a
 * range and an optional pinned pilot, and returns who sits in each slot from kFirstSlot to
 * kLastSlot. The cases cover the nearest pilots within range, occupants who keep their seats until
 * clearly outdone, leaving, and pinning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "slot_choice.h"

namespace skyweave::server {
namespace {

constexpr double kRangeNm = 100.0;

// Pilots 1..count at 3 nm times their key.
std::vector<Candidate> lineOfPilots(int count) {
  // Pilot k sits at 3k nm, so 25 pilots span 3 to 75 nm, all inside the 100 nm range.
  std::vector<Candidate> candidates;
  for (int key = 1; key <= count; ++key) candidates.push_back({PilotKey(key), 3.0 * key});
  return candidates;
}

std::set<PilotKey> seated(const SlotOccupants& slots) {
  std::set<PilotKey> pilots;
  // Only slots kFirstSlot to kLastSlot count; kNoPilot marks an empty one.
  for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
    if (slots[slot] != kNoPilot) pilots.insert(slots[slot]);
  }
  return pilots;
}

TEST(SlotChoice, TheNineteenNearestWithinRange) {
  std::vector<Candidate> candidates = lineOfPilots(25);
  // Reversed so that the input is not already nearest-first.
  std::reverse(candidates.begin(), candidates.end());
  candidates.push_back({99, kRangeNm + 1});  // near nobody, and out of range
  const SlotOccupants slots = chooseSlots({}, candidates, kRangeNm, std::nullopt);
  std::set<PilotKey> nearest;
  for (PilotKey key = 1; key <= 19; ++key) nearest.insert(key);
  EXPECT_EQ(seated(slots), nearest);
  EXPECT_EQ(slots[kFirstSlot], 1u) << "the nearest newcomer takes the lowest free slot";
}

// At first pilots 1 to 19 are seated and 20, at 60 nm, is left out; then 20 at 56 nm just beats
// 19's 57 nm, and 19 at 105 nm is just past range, yet 19 stays both times; only 20 at 1 nm
// displaces it, and every other slot stays unchanged throughout.
TEST(SlotChoice, OccupantsKeepTheirSlotsUntilClearlyOutdone) {
  SlotOccupants slots = chooseSlots({}, lineOfPilots(20), kRangeNm, std::nullopt);
  const SlotOccupants first = slots;
  // slots is indexed by slot number, so this offset is 19's slot.
  const int slotOf19 = int(std::find(slots.begin(), slots.end(), 19u) - slots.begin());

  struct Step {
    const char* what;
    PilotKey mover;
    double distanceNm;
    bool nineteenStays;
  };
  const Step steps[] = {
      {"a pilot outside comes a little nearer than the farthest", 20, 56.0, true},
      {"the pilot outside moves off again", 20, 95.0, true},
      {"the farthest drifts just past the range", 19, kRangeNm * 1.05, true},
      {"a pilot outside comes much nearer", 20, 1.0, false},
  };
  std::vector<Candidate> candidates = lineOfPilots(20);
  for (const Step& step : steps) {
    for (Candidate& c : candidates) {
      if (c.pilot == step.mover) c.distanceNm = step.distanceNm;
    }
    slots = chooseSlots(slots, candidates, kRangeNm, std::nullopt);
    EXPECT_EQ(slots[slotOf19] == 19u, step.nineteenStays) << step.what;
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
      if (slot != slotOf19) {
        EXPECT_EQ(slots[slot], first[slot]) << step.what << " slot " << slot;
      }
    }
  }
  EXPECT_EQ(slots[slotOf19], 20u) << "the newcomer takes the displaced pilot's slot";
}

TEST(SlotChoice, OccupantsLeaveWhenGoneOrFarBeyondRange) {
  SlotOccupants slots = chooseSlots({}, lineOfPilots(3), kRangeNm, std::nullopt);
  // Leaving takes being absent or 120 nm (1.2 × range), whereas 105 nm in the previous test kept
  // its seat.
  std::vector<Candidate> candidates = {{1, 3.0}, {3, kRangeNm * 1.2}};  // 2 is gone
  slots = chooseSlots(slots, candidates, kRangeNm, std::nullopt);
  EXPECT_EQ(seated(slots), std::set<PilotKey>{1});
}

// At 5000 nm, 77 still takes a seat among the 19, so one of the 25 near pilots goes without; at
// 9000 nm, with everyone else at 0.5 nm, it keeps that seat.
TEST(SlotChoice, APinnedPilotIsSeatedWhateverItsDistanceAndNeverDisplaced) {
  std::vector<Candidate> candidates = lineOfPilots(25);
  candidates.push_back({77, 5000.0});
  SlotOccupants slots = chooseSlots({}, candidates, kRangeNm, PilotKey{77});
  EXPECT_TRUE(seated(slots).contains(77));
  EXPECT_EQ(seated(slots).size(), 19u);
  for (Candidate& c : candidates) c.distanceNm = c.pilot == 77 ? 9000.0 : 0.5;
  slots = chooseSlots(slots, candidates, kRangeNm, PilotKey{77});
  EXPECT_TRUE(seated(slots).contains(77));
}

}  // namespace
}  // namespace skyweave::server
