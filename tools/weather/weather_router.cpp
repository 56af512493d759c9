/*
 * Decides each packet's fate with no devices or clocks of its own: the caller supplies every time
 * in milliseconds. A packet from arrive() goes through the sender's NAT and up leg into a
 * time-ordered event queue; when due() reaches it, it passes the receiver's down leg back into the
 * queue, and when due again it passes the receiver's NAT into the returned list. Each host holds
 * two LegImpairments seeded from the network seed by its index, a PortNat, its faults sorted by
 * time, a count of remaps applied and its counters. Callers feed arrive(), sleep until nextDueMs()
 * and collect due().
 */
#include "weather_router.h"

#include <algorithm>
#include <stdexcept>

#include "fault_schedule.h"

namespace skyweave::weather {
namespace {

// Packets on their way at once, beyond which more are lost: a real path's buffers are finite too,
// and a host that floods must not take the router's memory.
constexpr std::size_t pendingPacketBound = 20000;

}  // namespace

WeatherRouter::WeatherRouter(std::vector<RouterHost> hosts, std::uint64_t seed,
                             std::vector<Fault> faults) {
  hosts_.reserve(hosts.size());
  // Host i's up leg draws from part 2i and its down leg from part 2i+1, so host 1 uses parts 2 and
  // 3 and no two legs share a stream.
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const Profile& profile = hosts[i].profile;
    hosts_.push_back(Host{std::move(hosts[i]),
                          LegImpairment(profile.up, deriveSeed(seed, 2 * i)),
                          LegImpairment(profile.down, deriveSeed(seed, 2 * i + 1)),
                          PortNat{},
                          {},
                          0,
                          {}});
  }
  // Any fault naming a host not in the plan makes construction throw; Network builds a throwaway
  // router just to get this check.
  for (Fault& fault : faults) {
    const auto host = std::find_if(hosts_.begin(), hosts_.end(), [&](const Host& candidate) {
      return candidate.plan.name == fault.host;
    });
    if (host == hosts_.end())
      throw std::invalid_argument("a fault names the unknown host \"" + fault.host + "\"");
    host->faults.push_back(std::move(fault));
  }
  // A stable sort keeps faults scheduled for the same moment in the order they were given.
  for (Host& host : hosts_) {
    std::stable_sort(host.faults.begin(), host.faults.end(),
                     [](const Fault& a, const Fault& b) { return a.atSeconds < b.atSeconds; });
  }
}

// Counts the natRemap faults whose time has come and remaps once for each one not yet applied:
// with faults at 5 s and 5 s, remapsDone 0 and nowMs 6000, seen reaches 1 then 2, remap() runs
// twice and remapsDone ends at 2.
void WeatherRouter::applyRemapsDue(Host& host, double nowMs) {
  std::size_t seen = 0;
  for (const Fault& fault : host.faults) {
    if (fault.kind != Fault::Kind::natRemap || fault.atSeconds * 1000.0 > nowMs) continue;
    if (++seen > host.remapsDone) {
      host.nat.remap();
      host.remapsDone = seen;
    }
  }
}

std::optional<std::size_t> WeatherRouter::hostWithAddress(std::uint32_t address) const {
  for (std::size_t i = 0; i < hosts_.size(); ++i) {
    if (hosts_[i].plan.address == address) return i;
  }
  return std::nullopt;
}

// Returns how many copies were queued (0, 1 or 2); arrive() adds that to the up leg's forwarded
// count, while down-leg packets are counted as forwarded only when they are delivered.
int WeatherRouter::pass(LegImpairment& leg, DirectionCounters& counters, const Host& host,
                        Stage next, std::size_t toHost, std::vector<std::uint8_t> packet,
                        double atMs) {
  const auto flow = readIpv4(packet);
  const Decision decision =
      leg.decide(*flow, packet.size(), atMs, faultEffectsAt(host.faults, atMs));
  // The bound covers every queued event of both stages, so once the queue is full, even a packet
  // that survived its leg counts as lost.
  if (decision.lost || events_.size() >= pendingPacketBound) {
    ++counters.lost;
    return 0;
  }
  if (decision.heldBack) ++counters.heldBack;
  if (decision.duplicateAtMs) {
    ++counters.duplicated;
    // The duplicate takes a copy before the packet is moved into the original's event below.
    events_.push(Event{*decision.duplicateAtMs, nextOrder_++, next, toHost, packet});
  }
  events_.push(Event{decision.deliverAtMs, nextOrder_++, next, toHost, std::move(packet)});
  return decision.duplicateAtMs ? 2 : 1;
}

// Packets that cannot be read, or whose destination is no host or the sender itself, are dropped
// without touching any counter.
void WeatherRouter::arrive(std::size_t fromHost, std::vector<std::uint8_t> packet, double nowMs) {
  const auto flow = readIpv4(packet);
  if (!flow) return;
  const auto toHost = hostWithAddress(flow->destination);
  if (!toHost || *toHost == fromHost) return;
  Host& sender = hosts_.at(fromHost);
  // Remaps due by now are applied first, so the packet's outside port already reflects them.
  applyRemapsDue(sender, nowMs);
  sender.nat.outbound(packet);
  sender.counters.up.forwarded += pass(sender.up, sender.counters.up, sender, Stage::enterDownLeg,
                                       *toHost, std::move(packet), nowMs);
}

std::vector<Outgoing> WeatherRouter::due(double nowMs) {
  std::vector<Outgoing> out;
  while (!events_.empty() && events_.top().atMs <= nowMs) {
    // The queue's top is const; the event is copied out before it is popped.
    Event event = events_.top();
    events_.pop();
    Host& receiver = hosts_[event.host];
    // Queued again for the down leg at this event's time, it may already be due and then comes out
    // in this same call.
    if (event.stage == Stage::enterDownLeg) {
      pass(receiver.down, receiver.counters.down, receiver, Stage::deliver, event.host,
           std::move(event.packet), event.atMs);
      continue;
    }
    // Remaps are applied as of the event's own time, not the caller's now.
    applyRemapsDue(receiver, event.atMs);
    if (!receiver.nat.inbound(event.packet)) {
      ++receiver.counters.down.lost;  // for a port the NAT has given up
      continue;
    }
    ++receiver.counters.down.forwarded;
    out.push_back(Outgoing{event.host, std::move(event.packet)});
  }
  return out;
}

std::optional<double> WeatherRouter::nextDueMs() const {
  if (events_.empty()) return std::nullopt;
  return events_.top().atMs;
}

}  // namespace skyweave::weather
