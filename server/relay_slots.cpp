// The receivers' slot tables: choosing, entering and leaving.
#include <algorithm>

#include "inbound/server_records.h"
#include "link/client_messages.h"
#include "link/number_format.h"
#include "relay.h"

namespace skyweave::server {

// Re-chooses the receiver's slots. A crew member always has its crew's pilot; a member whose
// crew has no name sees nobody, since its plug-in would take every unnamed crew's aircraft for
// its own. A slot whose pilot leaves stays empty until its out-of-sight position is out, at the
// next tick, so a newcomer is never moved by it.
void Relay::chooseSlotsFor(Pilot& receiver,
                           const std::unordered_map<std::string, Pilot*>& crewPilots,
                           Clock::time_point now) {
  std::optional<PilotKey> pinned;
  const bool unnamedCrew = receiver.crewMember() && !receiver.namedCrew();
  if (receiver.crewMember() && !unnamedCrew) {
    const auto found = crewPilots.find(*receiver.crew);
    if (found != crewPilots.end() && found->second != &receiver) pinned = found->second->id;
  }
  std::vector<Candidate> candidates;
  if (!unnamedCrew) {
    const double reachNm = options_.rangeNm * kKeepRangeFactor;
    for (const auto& [id, pilot] : pilots_) {
      if (pilot.get() == &receiver || !pilot->relayable()) continue;
      const double distanceNm = greatCircleNm(receiver.where, pilot->where);
      if (distanceNm <= reachNm || id == pinned) candidates.push_back({id, distanceNm});
    }
  }
  const SlotOccupants next = chooseSlots(receiver.slots, std::move(candidates),
                                         options_.rangeNm, pinned);

  for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
    const PilotKey before = receiver.slots[slot];
    const PilotKey after = next[slot];
    if (before == after) continue;
    if (before != kNoPilot) {
      leaveSlot(receiver, slot, *find(before));
    } else if (!receiver.slotState[slot].leaving) {
      enterSlot(receiver, slot, *find(after), now);
    }
  }

  // The nearer slots keep every report under overload; the pinned pilot counts as nearest.
  std::vector<std::pair<double, int>> byDistance;
  for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
    if (receiver.slots[slot] == kNoPilot) continue;
    const Pilot& occupant = *find(receiver.slots[slot]);
    const double distanceNm =
        occupant.id == pinned ? -1.0 : greatCircleNm(receiver.where, occupant.where);
    byDistance.emplace_back(distanceNm, slot);
  }
  std::sort(byDistance.begin(), byDistance.end());
  for (std::size_t rank = 0; rank < byDistance.size(); ++rank) {
    receiver.slotState[byDistance[rank].second].far = rank >= kNearSlots;
  }
}

// The identity records go out first; positions follow after kSlotEntryGrace.
void Relay::enterSlot(Pilot& receiver, int slot, Pilot& occupant, Clock::time_point now) {
  receiver.slots[slot] = occupant.id;
  receiver.slotState[slot] = {now + kSlotEntryGrace, false, false};
  occupant.watchers.push_back({&receiver, slot});
  std::string records;
  appendServerRecord(records, slot, kCallsignRecord, relayedValue(*occupant.callsign));
  appendServerRecord(records, slot, kCrewRecord, relayedValue(*occupant.crew));
  appendServerRecord(records, slot, kModelRecord, relayedValue(*occupant.model));
  output_.sendText(receiver.id, records);
}

// Empties the slot at once with "BLANK" records; its out-of-sight position follows at the next
// tick, after the receiver has taken in the records (a crew member's plug-in would otherwise
// fly its own aircraft to it).
void Relay::leaveSlot(Pilot& receiver, int slot, Pilot& occupant) {
  std::erase_if(occupant.watchers, [&](const Watcher& watcher) {
    return watcher.receiver == &receiver && watcher.slot == slot;
  });
  receiver.slots[slot] = kNoPilot;
  receiver.slotState[slot].leaving = true;
  std::string records;
  appendServerRecord(records, slot, kCallsignRecord, kBlank);
  appendServerRecord(records, slot, kCrewRecord, kBlank);
  appendServerRecord(records, slot, kModelRecord, kBlank);
  output_.sendText(receiver.id, records);
}

void Relay::sendOutOfSight(Pilot& receiver, int slot) {
  receiver.slotState[slot].leaving = false;
  if (!receiver.udpEndpoint) return;
  const LatLon away = antipodeOf(receiver.latLon);
  std::string values;
  appendFloat(values, "", kOutOfSightLocalMeters);
  appendFloat(values, "|", -kOutOfSightLocalMeters);
  appendFloat(values, "|", kOutOfSightLocalMeters);
  appendFloat(values, "|", static_cast<float>(away.latitudeDeg));
  appendFloat(values, "|", static_cast<float>(away.longitudeDeg));
  appendFloat(values, "|", kOutOfSightElevationMeters);
  for (int field = 7; field <= kForwardedPositionFields; ++field) appendInt(values, "|", 0);
  std::string record;
  appendPositionRecord(record, 0, values);
  const DatagramDestination destination{&*receiver.udpEndpoint, slot};
  ++counters_.datagramsOut;
  output_.sendDatagrams(std::string_view(record).substr(1), {&destination, 1});
}

// Takes the pilot out of every receiver's table (it left, or is no longer shown).
void Relay::withdraw(Pilot& occupant) {
  const std::vector<Watcher> watchers = occupant.watchers;
  for (const Watcher& watcher : watchers) leaveSlot(*watcher.receiver, watcher.slot, occupant);
}

// Forgets the receiver's table; nothing is sent, since the receiver is gone.
void Relay::stopReceiving(Pilot& receiver) {
  for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
    if (receiver.slots[slot] == kNoPilot) continue;
    Pilot& occupant = *find(receiver.slots[slot]);
    std::erase_if(occupant.watchers,
                  [&](const Watcher& watcher) { return watcher.receiver == &receiver; });
    receiver.slots[slot] = kNoPilot;
  }
}

}  // namespace skyweave::server
