/*
 * Rebuilds a receiver's slot table in passes. Current occupants within the widened range keep
 * their slot numbers, and newcomers within range are collected. Free slots then go to the nearest
 * newcomers, and finally a heap of seated distances lets the remaining newcomers replace the
 * farthest occupant. A pinned pilot is given a negative distance so that every comparison favours
 * it.
 */
#include "slot_choice.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace skyweave::server {

namespace {

// One filled slot and the distance of its pilot, which is what the displacement heap orders by.
struct Seat {
  int slot;
  double distanceNm;
};

}  // namespace

SlotOccupants chooseSlots(const SlotOccupants& current, std::vector<Candidate> candidates,
                          double rangeNm, std::optional<PilotKey> pinned) {
  constexpr double kPinnedDistance = -1.0;  // sorts before everyone, never farthest
  std::unordered_map<PilotKey, int> slotOf;
  for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
    if (current[slot] != kNoPilot) slotOf.emplace(current[slot], slot);
  }

  // All zero means kNoPilot everywhere, so an occupant that is not kept leaves its slot empty.
  SlotOccupants next{};
  std::vector<Seat> seated;        // occupants that stay
  std::vector<Candidate> waiting;  // newcomers within range
  for (Candidate& candidate : candidates) {
    const bool isPinned = pinned && candidate.pilot == *pinned;
    // candidates is taken by value, so this overwrite never reaches the caller.
    if (isPinned) candidate.distanceNm = kPinnedDistance;
    const auto occupied = slotOf.find(candidate.pilot);
    if (occupied != slotOf.end()) {
      // With rangeNm 100, an occupant at 108 nm stays because 108 ≤ 110, while a newcomer at 108
      // nm is not collected.
      if (isPinned || candidate.distanceNm <= rangeNm * kKeepRangeFactor) {
        next[occupied->second] = candidate.pilot;
        seated.push_back({occupied->second, candidate.distanceNm});
      }
    } else if (isPinned || candidate.distanceNm <= rangeNm) {
      waiting.push_back(candidate);
    }
  }
  // Only the nearest newcomers can ever be seated: there are no more slots than this.
  auto nearer = [](const Candidate& a, const Candidate& b) { return a.distanceNm < b.distanceNm; };
  if (waiting.size() > static_cast<std::size_t>(kSlotsPerReceiver)) {
    // nth_element keeps the 19 nearest, in no order, ahead of the cut; resize drops the rest and
    // the sort then orders those kept.
    std::nth_element(waiting.begin(), waiting.begin() + kSlotsPerReceiver, waiting.end(), nearer);
    waiting.resize(kSlotsPerReceiver);
  }
  std::sort(waiting.begin(), waiting.end(), nearer);

  auto newcomer = waiting.begin();
  for (int slot = kFirstSlot; slot <= kLastSlot && newcomer != waiting.end(); ++slot) {
    if (next[slot] != kNoPilot) continue;
    next[slot] = newcomer->pilot;
    seated.push_back({slot, newcomer->distanceNm});
    ++newcomer;
  }

  // Displacement: the table is full here whenever a newcomer is left.
  auto farther = [](const Seat& a, const Seat& b) { return a.distanceNm < b.distanceNm; };
  // farther makes this a max-heap on distance, so front() is always the farthest seated pilot.
  std::make_heap(seated.begin(), seated.end(), farther);
  for (; newcomer != waiting.end(); ++newcomer) {
    Seat& farthest = seated.front();
    // Example: if the farthest occupant is at 50 nm, a newcomer at 39 displaces it (39 < 40) but
    // one at 41 does not. Waiting is sorted, so after a failure no later newcomer can succeed,
    // which is why the loop breaks.
    const bool displaces = newcomer->distanceNm == kPinnedDistance ||
                           (farthest.distanceNm != kPinnedDistance &&
                            newcomer->distanceNm < farthest.distanceNm * kDisplaceFactor);
    if (!displaces) break;
    std::pop_heap(seated.begin(), seated.end(), farther);
    // pop_heap has moved the farthest seat to the back; it is reused for the newcomer and pushed
    // back, so the heap keeps one seat per filled slot.
    Seat& freed = seated.back();
    next[freed.slot] = newcomer->pilot;
    freed.distanceNm = newcomer->distanceNm;
    std::push_heap(seated.begin(), seated.end(), farther);
  }
  return next;
}

}  // namespace skyweave::server
