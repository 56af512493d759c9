// Position reports: whose they are, whether they may be relayed, and their fan-out.
#include <algorithm>
#include <functional>

#include "log_text.h"
#include "position_check.h"
#include "relay.h"
#include "wire/client_messages.h"
#include "wire/sample_fields.h"
#include "wire/server_records.h"

namespace skyweave::server {

void Relay::datagramsReceived(std::span<const ReceivedDatagram> datagrams, bool backlogged,
                              Clock::time_point now) {
  // Validate every datagram, then relay only the newest report of each client in the batch:
  // when the server falls behind, the older ones are stale.
  batch_.clear();
  newestInBatch_.clear();
  for (std::size_t index = 0; index < datagrams.size(); ++index) {
    const ReceivedDatagram& datagram = datagrams[index];
    ++counters_.datagramsIn;
    const std::optional<ClientMessage> message = parseClientMessage(datagram.bytes);
    if (!message || (message->kind != ClientMessageKind::Position &&
                     message->kind != ClientMessageKind::ViewOnlyPosition)) {
      ++counters_.droppedMalformed;
      log_.limited("malformed " + datagram.source.address().to_string(),
                   "malformed datagram from " + endpointText(datagram.source) + ": " +
                       scrubbed(datagram.bytes),
                   now);
      continue;
    }
    const auto owner = byClientId_.find(message->clientId);
    if (owner == byClientId_.end()) {
      ++counters_.droppedUnknown;
      log_.limited("unknown " + datagram.source.address().to_string(),
                   "datagram for client " + std::to_string(message->clientId) +
                       ", who is not logged in, from " + endpointText(datagram.source),
                   now);
      continue;
    }
    Pilot& pilot = *owner->second;
    if (!fromClientsPort(pilot, datagram.source, now)) continue;
    pilot.lastHeardAt = now;
    const CheckedPosition checked = checkPosition(message->values);
    if (!reportRelayable(pilot, checked, datagram.bytes, now)) continue;
    const auto [newest, first] = newestInBatch_.try_emplace(&pilot, batch_.size());
    if (!first) {
      ++counters_.droppedSuperseded;
      batch_[newest->second].pilot = nullptr;
      newest->second = batch_.size();
    }
    batch_.push_back(
        {&pilot, checked,
         ReportArrival{message->kind == ClientMessageKind::ViewOnlyPosition, datagram.stale,
                       std::max(Clock::duration{},
                                std::chrono::duration_cast<Clock::duration>(datagram.waited)),
                       std::nullopt}});
  }
  for (const BatchEntry& entry : batch_) {
    if (entry.pilot) handleReport(*entry.pilot, entry.checked, entry.arrival, backlogged, now);
  }
}

// True when the datagram comes from the client's UDP endpoint: the address of its TCP peer, and
// the port it reports from. The port is learnt from the first report, and learnt again from a
// report from another port once the known one has been silent for kUdpPortSilence.
bool Relay::fromClientsPort(Pilot& pilot, const asio::ip::udp::endpoint& source,
                            Clock::time_point now) {
  if (source.address() != pilot.peerAddress) {
    ++counters_.droppedSpoofed;
    log_.limited("spoofed " + pilot.peerText,
                 "datagram for " + pilot.label() + " from " + endpointText(source) +
                     " dropped: not the client's address",
                 now);
    return false;
  }
  if (pilot.udpEndpoint && *pilot.udpEndpoint != source) {
    const Clock::duration silent = now - pilot.udpHeardAt;
    if (silent < kUdpPortSilence) {
      ++counters_.droppedWrongPort;
      log_.limited("wrong port " + pilot.peerText,
                   "datagram for " + pilot.label() + " from " + endpointText(source) +
                       " dropped: the client reports from port " +
                       std::to_string(pilot.udpEndpoint->port()),
                   now);
      return false;
    }
    ++counters_.udpPortChanges;
    logLimited(pilot,
               "UDP port changed from " + std::to_string(pilot.udpEndpoint->port()) + " to " +
                   std::to_string(source.port()) + ", the old one silent for " +
                   secondsText(std::chrono::duration<double>(silent).count()),
               now);
  }
  pilot.udpEndpoint = source;
  pilot.udpHeardAt = now;
  return true;
}

// Counts and logs a report that no receiver should get: false for those.
bool Relay::reportRelayable(Pilot& pilot, const CheckedPosition& checked, std::string_view datagram,
                            Clock::time_point now) {
  switch (checked.verdict) {
    case PositionVerdict::Relayable:
      return true;
    case PositionVerdict::TooFewValues:
      ++counters_.droppedMalformed;
      logLimited(pilot, "report with fewer than forty values dropped: " + scrubbed(datagram), now);
      return false;
    case PositionVerdict::BadValue:
      ++counters_.droppedBadValues;
      logLimited(pilot,
                 "report with a value that is no finite number dropped: value " +
                     std::to_string(checked.badField) + " of " + scrubbed(datagram),
                 now);
      return false;
    case PositionVerdict::Oversize:
      ++counters_.droppedOversize;
      logLimited(pilot,
                 "report too long to relay dropped: its record would pass the " +
                     std::to_string(kMaxRecordBytes) + " bytes a receiver reads",
                 now);
      return false;
  }
  return false;
}

// Half the least round-trip time of the pilot's stream, asked again every kOneWayRefresh; a
// remote pilot's delay is in the age its relay sent.
std::chrono::milliseconds Relay::oneWayDelay(Pilot& pilot, Clock::time_point now) {
  if (pilot.remote) return std::chrono::milliseconds{0};
  if (!pilot.oneWayAskedAt || now - *pilot.oneWayAskedAt >= kOneWayRefresh) {
    // Until the system has a measure, it is asked again with every report.
    if (const auto roundTrip = output_.leastRoundTrip(pilot.id)) {
      pilot.oneWayAskedAt = now;
      pilot.oneWay = std::chrono::duration_cast<std::chrono::milliseconds>(*roundTrip / 2);
    }
  }
  return pilot.oneWay;
}

void Relay::handleReport(Pilot& pilot, const CheckedPosition& checked, const ReportArrival& arrival,
                         bool backlogged, Clock::time_point now) {
  const bool viewOnly = arrival.viewOnly;
  const bool stale = arrival.stale;
  if (!pilot.reports.take(now)) {
    ++counters_.droppedRateCapped;
    logLimited(pilot,
               "report over the rate dropped: more than " +
                   decimalText(options_.maxReportsPerSecond) + " reports per second",
               now);
    return;
  }
  if (viewOnly && !pilot.observer) {
    pilot.observer = true;
    withdraw(pilot);
    announce(pilot);
  }
  pilot.latLon = {checked.latitudeDeg, checked.longitudeDeg};
  pilot.moved = true;
  if (!pilot.hasPosition) {
    pilot.hasPosition = true;
    if (!pilot.remote) newReceivers_.push_back(pilot.id);
  }
  if (!pilot.relayable()) return;
  // A repeat (the same stamp and values: a duplicate on the way in, or a parked sender whose stamp
  // has not stepped) still goes out, so that a receiver that has just entered the slot sees the
  // aircraft, but under the sequence it had: no receiver takes it for a new sample.
  bool repeated = false;
  if (!pilot.remote && checked.firstStampMs) {
    const ReportAge age =
        pilot.order.judge(*checked.firstStampMs, std::hash<std::string_view>{}(checked.forwarded));
    if (age == ReportAge::Older) {
      ++counters_.droppedOutOfOrder;
      return;
    }
    repeated = age == ReportAge::Repeated;
  }
  // The sample's sequence, and its age on the way in: the sender's link and its wait here.
  SampleFields sample{};
  if (arrival.carried) {
    sample = *arrival.carried;
    pilot.sequence = sample.sequence;
  } else {
    if (!repeated) ++pilot.sequence;
    sample.sequence = pilot.sequence;
    sample.ageMs = static_cast<std::uint32_t>(
        std::min(oneWayDelay(pilot, now) +
                     std::chrono::duration_cast<std::chrono::milliseconds>(arrival.waited),
                 kLongestSampleAge)
            .count());
  }
  if (cluster_ && !pilot.remote && !stale) {
    cluster_->positionRelayed(pilot, checked.forwarded, sample);
  }
  if (pilot.watchers.empty()) return;
  if (stale) {
    ++counters_.droppedStale;
    return;
  }

  // The body is "0|l|...": the leading record number is replaced per receiver.
  recordBody_.clear();
  appendPositionRecord(recordBody_, 0, checked.forwarded);
  const std::string_view body = std::string_view(recordBody_).substr(1);
  const bool thinOut = backlogged && (pilot.reportsRelayed++ % 2) != 0;
  destinations_.clear();
  tails_.resize(std::max(tails_.size(), pilot.watchers.size()));
  for (const Watcher& watcher : pilot.watchers) {
    const ReceiverSlot& state = watcher.receiver->slotState[watcher.slot];
    if (now < state.positionsFrom) continue;
    if (thinOut && state.far) {
      ++counters_.shedFarSlots;
      continue;
    }
    // Each receiver's own sample fields: the age grows by the delay of its link.
    std::string& tail = tails_[destinations_.size()];
    tail.clear();
    if (checked.fitsSampleFields) {
      const auto ageMs = std::min<std::int64_t>(
          sample.ageMs + oneWayDelay(*watcher.receiver, now).count(), kLongestSampleAge.count());
      appendSampleFields(tail, {sample.sequence, static_cast<std::uint32_t>(ageMs)});
    }
    destinations_.push_back({&*watcher.receiver->udpEndpoint, watcher.slot, tail});
  }
  counters_.datagramsOut += destinations_.size();
  if (!destinations_.empty()) output_.sendDatagrams(body, destinations_);
}

}  // namespace skyweave::server
