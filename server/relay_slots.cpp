// The receivers' slot tables: choosing, entering and leaving.
#include <algorithm>
#include <cmath>

#include "relay.h"
#include "wire/client_messages.h"
#include "wire/number_format.h"
#include "wire/server_records.h"

namespace skyweave::server {

// Brings every pilot's place up to date (other relays' too), indexes the relayable ones, and
// finds each crew's pilot.
void Relay::refreshPlaces() {
  places_.clear();
  crewPilots_.clear();
  auto place = [this](Pilot& pilot) {
    if (!pilot.hasPosition) return;
    if (pilot.moved) {
      pilot.where = unitVectorOf(pilot.latLon.latitudeDeg, pilot.latLon.longitudeDeg);
      pilot.moved = false;
    }
    if (!pilot.relayable()) return;
    places_.add(pilot.where, &pilot);
    if (pilot.namedCrew()) {
      auto [found, fresh] = crewPilots_.try_emplace(*pilot.crew, &pilot);
      if (!fresh && pilot.id < found->second->id) found->second = &pilot;
    }
  };
  for (const auto& [id, pilot] : pilots_) place(*pilot);
  for (const auto& [key, pilot] : remotePilots_) place(*pilot);
  places_.sort();
}

// Each receiver chooses once per slot interval, at a phase of the interval set by its connection
// number, so that receivers that came together choose apart, and every tick has about the same
// share; new receivers choose first, in the order they came. A tick makes no more than twice its
// share of the choices (or kLeastChoicesPerTick): a crowd that comes at once (a server restart)
// is seated over a few ticks, and choices overdue after a busy moment catch up over a few.
void Relay::makeDueChoices(Clock::time_point now) {
  const auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(options_.slotIntervalSeconds));
  // The first time after `after` that is the receiver's phase plus whole intervals.
  auto nextChoiceAfter = [&](ConnectionId id, Clock::time_point after) {
    const Clock::duration phase = interval * static_cast<long>(id % kChoicePhases) / kChoicePhases;
    const auto sincePhase = (after - phase).time_since_epoch().count();
    const auto step = interval.count();
    const auto periods = sincePhase >= 0 ? sincePhase / step : -((step - 1 - sincePhase) / step);
    return Clock::time_point{} + phase + (periods + 1) * interval;
  };
  auto later = [](const ScheduledChoice& a, const ScheduledChoice& b) { return a.due > b.due; };
  const std::size_t tickShare =
      (choices_.size() + newReceivers_.size() + kChoicePhases - 1) / kChoicePhases;
  const std::size_t budget = std::max(kLeastChoicesPerTick, 2 * tickShare);
  std::size_t chosen = 0;
  while (chosen < budget && !newReceivers_.empty()) {
    const ConnectionId id = newReceivers_.front();
    newReceivers_.pop_front();
    Pilot* receiver = find(id);
    if (!receiver) continue;
    chooseSlotsFor(*receiver, now);
    choices_.push_back({id, nextChoiceAfter(id, now)});
    std::push_heap(choices_.begin(), choices_.end(), later);
    ++chosen;
  }
  while (chosen < budget && !choices_.empty() && choices_.front().due <= now) {
    std::pop_heap(choices_.begin(), choices_.end(), later);
    ScheduledChoice& next = choices_.back();
    Pilot* receiver = find(next.receiver);
    if (!receiver) {
      choices_.pop_back();
      continue;
    }
    chooseSlotsFor(*receiver, now);
    next.due =
        next.due + interval > now ? next.due + interval : nextChoiceAfter(next.receiver, now);
    std::push_heap(choices_.begin(), choices_.end(), later);
    ++chosen;
  }
}

// Re-chooses the receiver's slots. A crew member always has its crew's pilot; a member whose
// crew has no name sees nobody, since its plug-in would take every unnamed crew's aircraft for
// its own. A slot whose pilot leaves stays empty until its out-of-sight position is out (at a
// later tick), so a newcomer is never moved by it.
void Relay::chooseSlotsFor(Pilot& receiver, Clock::time_point now) {
  Pilot* pinned = nullptr;
  const bool unnamedCrew = receiver.crewMember() && !receiver.namedCrew();
  if (receiver.crewMember() && !unnamedCrew) {
    const auto found = crewPilots_.find(*receiver.crew);
    if (found != crewPilots_.end() && found->second != &receiver) pinned = found->second;
  }
  std::vector<Candidate> candidates;
  if (!unnamedCrew) {
    // The occupants stay candidates (chooseSlots lets those beyond reach go). Of the pilots
    // around, only the nearest few newcomers can be seated: among the nearest twice as many as
    // there are slots, at most half are occupants. Only those few are measured in miles.
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
      if (receiver.slots[slot] == kNoPilot || (pinned && receiver.slots[slot] == pinned->id)) {
        continue;
      }
      const Pilot& occupant = *find(receiver.slots[slot]);
      candidates.push_back({occupant.id, greatCircleNm(receiver.where, occupant.where)});
    }
    // The nearest kNearest within reach, kept in a heap with the farthest of them on top.
    constexpr std::size_t kNearest = 2 * kSlotsPerReceiver;
    const double reachChordSquared = chordSquaredOfNm(options_.rangeNm * kKeepRangeFactor);
    auto nearer = [](const Nearby& a, const Nearby& b) { return a.chordSquared < b.chordSquared; };
    nearby_.clear();
    places_.forEachNear(receiver.where, [&](const UnitVector& where, Pilot* pilot) {
      const double chord = chordSquared(receiver.where, where);
      if (chord > reachChordSquared || pilot == &receiver || pilot == pinned) return;
      if (nearby_.size() < kNearest) {
        nearby_.push_back({chord, pilot});
        std::push_heap(nearby_.begin(), nearby_.end(), nearer);
      } else if (chord < nearby_.front().chordSquared) {
        std::pop_heap(nearby_.begin(), nearby_.end(), nearer);
        nearby_.back() = {chord, pilot};
        std::push_heap(nearby_.begin(), nearby_.end(), nearer);
      }
    });
    for (const Nearby& near : nearby_) {
      const bool occupant = std::find(receiver.slots.begin(), receiver.slots.end(),
                                      near.pilot->id) != receiver.slots.end();
      if (!occupant) {
        candidates.push_back({near.pilot->id, greatCircleNm(receiver.where, near.pilot->where)});
      }
    }
    if (pinned) candidates.push_back({pinned->id, greatCircleNm(receiver.where, pinned->where)});
  }
  const std::optional<PilotKey> pinnedKey =
      pinned ? std::optional<PilotKey>(pinned->id) : std::nullopt;
  const SlotOccupants next =
      chooseSlots(receiver.slots, std::move(candidates), options_.rangeNm, pinnedKey);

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
        &occupant == pinned ? -1.0 : greatCircleNm(receiver.where, occupant.where);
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
  appendServerRecord(records, slot, kCallsignRecord, relayedCallsign(*occupant.callsign));
  appendServerRecord(records, slot, kCrewRecord, relayedValue(*occupant.crew));
  appendServerRecord(records, slot, kModelRecord, relayedValue(*occupant.model));
  output_.sendText(receiver.id, records);
}

// Empties the slot at once with "BLANK" records; its out-of-sight position follows at a later
// tick, after the receiver has taken in the records. The slot of a crew member's own crew gets
// none: the member's plug-in flies its own aircraft from that slot and shows no aircraft in it,
// and it reads a pass's datagrams before its records, so the position could come first however
// long the relay waited. A member whose crew has no name takes every slot whose crew record is
// "BLANK" for its own, as an emptied slot's is: none of its slots gets one.
void Relay::leaveSlot(Pilot& receiver, int slot, Pilot& occupant) {
  std::erase_if(occupant.watchers, [&](const Watcher& watcher) {
    return watcher.receiver == &receiver && watcher.slot == slot;
  });
  receiver.slots[slot] = kNoPilot;
  const bool ownCrewsSlot =
      receiver.crewMember() && (!receiver.namedCrew() || occupant.crew == receiver.crew);
  if (!ownCrewsSlot) {
    receiver.slotState[slot].leaving = true;
    emptiedSlots_.push_back({receiver.id, slot});
  }
  std::string records;
  appendServerRecord(records, slot, kCallsignRecord, kBlank);
  appendServerRecord(records, slot, kCrewRecord, kBlank);
  appendServerRecord(records, slot, kModelRecord, kBlank);
  output_.sendText(receiver.id, records);
}

// An out-of-sight position goes out only once the receiver's stream has taken the "BLANK"
// records before it, so a receiver learns that the slot is empty before its aircraft goes.
// A receiver's slots go together, since they share the position.
void Relay::sendDueOutOfSightPositions() {
  std::stable_sort(
      emptiedSlots_.begin(), emptiedSlots_.end(),
      [](const EmptiedSlot& a, const EmptiedSlot& b) { return a.receiver < b.receiver; });
  std::vector<EmptiedSlot> waiting;
  std::vector<int> slots;
  for (auto group = emptiedSlots_.begin(); group != emptiedSlots_.end();) {
    const auto end = std::find_if(group, emptiedSlots_.end(), [&](const EmptiedSlot& emptied) {
      return emptied.receiver != group->receiver;
    });
    Pilot* receiver = find(group->receiver);
    if (receiver && output_.textWaiting(receiver->id)) {
      waiting.insert(waiting.end(), group, end);
    } else if (receiver) {
      slots.clear();
      for (auto emptied = group; emptied != end; ++emptied) slots.push_back(emptied->slot);
      sendOutOfSight(*receiver, slots);
    }
    group = end;
  }
  emptiedSlots_ = std::move(waiting);
}

// One datagram per slot, all with the same position: the receiver's own antipode.
void Relay::sendOutOfSight(Pilot& receiver, std::span<const int> slots) {
  for (const int slot : slots) receiver.slotState[slot].leaving = false;
  if (!receiver.udpEndpoint) return;
  const LatLon away = antipodeOf(receiver.latLon);
  std::string values;
  // The place fields, first to last, then zeros for the rest.
  static_assert(position::kLocalX == 0 && position::kElevation + 1 == position::kTheta);
  appendFloat(values, "", kOutOfSightLocalMeters);
  appendFloat(values, "|", -kOutOfSightLocalMeters);
  appendFloat(values, "|", kOutOfSightLocalMeters);
  appendFloat(values, "|", static_cast<float>(away.latitudeDeg));
  appendFloat(values, "|", static_cast<float>(away.longitudeDeg));
  appendFloat(values, "|", kOutOfSightElevationMeters);
  for (int field = position::kTheta; field < kForwardedPositionFields; ++field) {
    appendInt(values, "|", 0);
  }
  std::string record;
  appendPositionRecord(record, 0, values);
  destinations_.clear();
  for (const int slot : slots) destinations_.push_back({&*receiver.udpEndpoint, slot, {}});
  counters_.datagramsOut += destinations_.size();
  output_.sendDatagrams(std::string_view(record).substr(1), destinations_);
}

// Takes the pilot out of every receiver's table (it left, or is no longer shown).
void Relay::withdraw(Pilot& occupant) {
  const std::vector<Watcher> watchers = occupant.watchers;
  for (const Watcher& watcher : watchers) leaveSlot(*watcher.receiver, watcher.slot, occupant);
}

// Empties every slot of the receiver's table, at once.
void Relay::emptyTable(Pilot& receiver) {
  for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
    if (receiver.slots[slot] != kNoPilot) leaveSlot(receiver, slot, *find(receiver.slots[slot]));
  }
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
