#include "relay.h"

#include <algorithm>

#include "aircraft_path.h"
#include "inbound/server_records.h"
#include "link/client_messages.h"
#include "link/number_format.h"

namespace skyweave::server {

namespace {

// A short printable sample of bad input for the log.
std::string scrubbed(std::string_view bytes) {
  constexpr std::size_t kSampleBytes = 40;
  std::string sample;
  for (const char c : bytes.substr(0, kSampleBytes)) {
    sample.push_back(c >= 0x20 && c < 0x7f ? c : '.');
  }
  if (bytes.size() > kSampleBytes) sample += "...";
  return "\"" + sample + "\"";
}

std::string endpointText(const asio::ip::udp::endpoint& endpoint) {
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

}  // namespace

Relay::Relay(const ServerOptions& options, std::optional<Accounts> accounts, RelayOutput& output,
             EventLog& log)
    : options_(options), accounts_(std::move(accounts)), output_(output), log_(log) {}

Relay::~Relay() = default;

Pilot* Relay::find(ConnectionId connection) {
  const auto found = pilots_.find(connection);
  return found == pilots_.end() ? nullptr : found->second.get();
}

void Relay::connected(ConnectionId connection, const asio::ip::tcp::endpoint& peer,
                      Clock::time_point now) {
  const std::string peerText = peer.address().to_string() + ":" + std::to_string(peer.port());
  pilots_.emplace(connection,
                  std::make_unique<Pilot>(connection, peer.address(), peerText, now,
                                          options_.maxLinesPerSecond,
                                          options_.maxReportsPerSecond));
}

void Relay::logLimited(const Pilot& pilot, std::string_view what, Clock::time_point now) {
  log_.limited(pilot.peerText + std::string(what.substr(0, what.find(':'))),
               pilot.label() + ": " + std::string(what), now);
}

void Relay::lineReceived(ConnectionId connection, std::string_view line, Clock::time_point now) {
  Pilot* pilot = find(connection);
  if (!pilot) return;
  pilot->lastHeardAt = now;
  if (!pilot->lines.take(now)) {
    logLimited(*pilot, "line dropped: over " + std::to_string(options_.maxLinesPerSecond) +
                           " lines per second", now);
    return;
  }
  const std::optional<ClientMessage> message = parseClientMessage(line);
  if (!pilot->loggedIn) {
    if (!message || message->kind != ClientMessageKind::Login) {
      refuse(*pilot, "connection from " + pilot->peerText +
                         " refused: first line is not a login: " + scrubbed(line));
      return;
    }
    handleLogin(*pilot, message->clientId, message->text, message->digest);
    return;
  }
  if (!message) {
    logLimited(*pilot, "malformed line ignored: " + scrubbed(line), now);
    return;
  }
  if (message->clientId != pilot->clientId) {
    logLimited(*pilot, "line ignored: it names client " + std::to_string(message->clientId),
               now);
    return;
  }
  switch (message->kind) {
    case ClientMessageKind::Closing:
      endSession(*pilot, "closing message");
      return;
    case ClientMessageKind::Plane:
      updateIdentity(*pilot, pilot->model, relayableAircraftPath(message->text), kModelRecord);
      return;
    case ClientMessageKind::ViewOnlyCallsign:
      if (!pilot->observer) {
        pilot->observer = true;
        withdraw(*pilot);
      }
      [[fallthrough]];
    case ClientMessageKind::Callsign:
      updateIdentity(*pilot, pilot->callsign, std::string(message->text), kCallsignRecord);
      return;
    case ClientMessageKind::Crew: {
      const bool wasRelayable = pilot->relayable();
      pilot->seat = message->seat;
      updateIdentity(*pilot, pilot->crew, std::string(message->text), kCrewRecord);
      if (wasRelayable && !pilot->relayable()) withdraw(*pilot);
      return;
    }
    case ClientMessageKind::Chat:
      broadcastChat(*pilot, message->text);
      return;
    case ClientMessageKind::Login:
      logLimited(*pilot, "second login line ignored", now);
      return;
    case ClientMessageKind::Position:
    case ClientMessageKind::ViewOnlyPosition:
      logLimited(*pilot, "position report on the stream ignored", now);
      return;
  }
}

void Relay::handleLogin(Pilot& pilot, int clientId, std::string_view user,
                        std::string_view digest) {
  const std::string who = "client " + std::to_string(clientId) + " user " + scrubbed(user) +
                          " from " + pilot.peerText;
  if (byClientId_.contains(clientId)) {
    refuse(pilot, "login of " + who + " refused: client number in use");
    return;
  }
  if (accounts_) {
    switch (accounts_->check(clientId, user, digest)) {
      case Accounts::Verdict::UnknownUser:
        refuse(pilot, "login of " + who + " refused: unknown user");
        return;
      case Accounts::Verdict::WrongDigest:
        refuse(pilot, "login of " + who + " refused: wrong password digest");
        return;
      case Accounts::Verdict::Accepted:
        break;
    }
    if (byUser_.contains(std::string(user))) {
      refuse(pilot, "login of " + who + " refused: user already logged in");
      return;
    }
    byUser_.emplace(std::string(user), &pilot);
  }
  pilot.loggedIn = true;
  pilot.clientId = clientId;
  pilot.user = user;
  byClientId_.emplace(clientId, &pilot);
  log_.line("login " + who);
}

// The refused client learns why in its chat console, then the stream closes.
void Relay::refuse(Pilot& pilot, std::string_view reason) {
  std::string notice;
  appendServerRecord(notice, 0, kChatRecord, "server: " + std::string(reason));
  output_.sendText(pilot.id, notice);
  log_.line(std::string(reason));
  forget(pilot);
}

void Relay::endSession(Pilot& pilot, std::string_view reason) {
  log_.line("logout " + pilot.label() + ": " + std::string(reason));
  forget(pilot);
}

// Drops every trace of the pilot and closes its connection.
void Relay::forget(Pilot& pilot) {
  const ConnectionId id = pilot.id;
  withdraw(pilot);
  stopReceiving(pilot);
  if (pilot.loggedIn) {
    byClientId_.erase(pilot.clientId);
    if (accounts_) byUser_.erase(pilot.user);
  }
  pilots_.erase(id);
  output_.closeConnection(id);
}

void Relay::connectionLost(ConnectionId connection, std::string_view reason,
                           Clock::time_point /*now*/) {
  Pilot* pilot = find(connection);
  if (!pilot) return;
  if (pilot->loggedIn) {
    endSession(*pilot, reason);
  } else {
    log_.line("connection from " + pilot->peerText + " ended before login: " +
              std::string(reason));
    forget(*pilot);
  }
}

void Relay::updateIdentity(Pilot& pilot, std::optional<std::string>& field, std::string value,
                           char recordType) {
  if (field == value) return;
  field = std::move(value);
  for (const Watcher& watcher : pilot.watchers) {
    std::string record;
    appendServerRecord(record, watcher.slot, recordType, relayedValue(*field));
    output_.sendText(watcher.receiver->id, record);
  }
}

void Relay::broadcastChat(const Pilot& sender, std::string_view text) {
  const std::string name = sender.callsign && !sender.callsign->empty()
                               ? *sender.callsign
                               : "client " + std::to_string(sender.clientId);
  std::string record;
  appendServerRecord(record, 0, kChatRecord, name + ": " + std::string(text));
  for (const auto& [clientId, pilot] : byClientId_) output_.sendText(pilot->id, record);
}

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
    const bool fromPeer = datagram.source.address() == pilot.peerAddress &&
                          (!pilot.udpEndpoint || *pilot.udpEndpoint == datagram.source);
    if (!fromPeer) {
      ++counters_.droppedSpoofed;
      log_.limited("spoofed " + pilot.peerText,
                   "datagram for " + pilot.label() + " from " + endpointText(datagram.source) +
                       " dropped: not the client's address",
                   now);
      continue;
    }
    if (!pilot.udpEndpoint) pilot.udpEndpoint = datagram.source;
    pilot.lastHeardAt = now;
    const auto [newest, first] = newestInBatch_.try_emplace(&pilot, batch_.size());
    if (!first) {
      ++counters_.droppedSuperseded;
      batch_[newest->second].pilot = nullptr;
      newest->second = batch_.size();
    }
    batch_.push_back({&pilot, &datagram,
                      message->kind == ClientMessageKind::ViewOnlyPosition, message->values});
  }
  for (const BatchEntry& entry : batch_) {
    if (entry.pilot) {
      handleDatagram(*entry.pilot, *entry.datagram, entry.viewOnly, entry.values, backlogged,
                     now);
    }
  }
}

void Relay::handleDatagram(Pilot& pilot, const ReceivedDatagram& datagram, bool viewOnly,
                           std::string_view values, bool backlogged, Clock::time_point now) {
  if (!pilot.reports.take(now)) {
    ++counters_.droppedRateCapped;
    logLimited(pilot, "report dropped: over " + std::to_string(options_.maxReportsPerSecond) +
                          " reports per second", now);
    return;
  }
  if (viewOnly && !pilot.observer) {
    pilot.observer = true;
    withdraw(pilot);
  }
  recordBody_.clear();
  if (!appendPositionRecord(recordBody_, 0, values)) {
    ++counters_.droppedMalformed;
    logLimited(pilot, "report with fewer than forty values dropped: " +
                          scrubbed(datagram.bytes), now);
    return;
  }
  pilot.positionValues.assign(values);
  pilot.hasPosition = true;
  if (!pilot.relayable() || pilot.watchers.empty()) return;
  if (datagram.stale) {
    ++counters_.droppedStale;
    return;
  }

  // The body is "0|l|...": the leading record number is replaced per receiver.
  const std::string_view body = std::string_view(recordBody_).substr(1);
  const bool thinOut = backlogged && (pilot.reportsRelayed++ % 2) != 0;
  destinations_.clear();
  for (const Watcher& watcher : pilot.watchers) {
    const ReceiverSlot& state = watcher.receiver->slotState[watcher.slot];
    if (now < state.positionsFrom) continue;
    if (thinOut && state.far) {
      ++counters_.shedFarSlots;
      continue;
    }
    destinations_.push_back({&*watcher.receiver->udpEndpoint, watcher.slot});
  }
  counters_.datagramsOut += destinations_.size();
  if (!destinations_.empty()) output_.sendDatagrams(body, destinations_);
}

void Relay::tick(Clock::time_point now) {
  const auto loginTimeout = std::chrono::duration<double>(options_.loginTimeoutSeconds);
  const auto silenceTimeout = std::chrono::duration<double>(options_.silenceTimeoutSeconds);
  std::vector<Pilot*> expired;
  for (const auto& [id, pilot] : pilots_) {
    const bool late = !pilot->loggedIn && now - pilot->acceptedAt > loginTimeout;
    const bool silent = pilot->loggedIn && now - pilot->lastHeardAt > silenceTimeout;
    if (late || silent) expired.push_back(pilot.get());
  }
  for (Pilot* pilot : expired) {
    if (pilot->loggedIn) {
      endSession(*pilot, "silent for " + std::to_string(options_.silenceTimeoutSeconds) + " s");
    } else {
      refuse(*pilot, "connection from " + pilot->peerText + " refused: no login within " +
                         std::to_string(options_.loginTimeoutSeconds) + " s");
    }
  }

  std::unordered_map<std::string, Pilot*> crewPilots;  // the earliest login flying each crew
  for (const auto& [id, pilot] : pilots_) {
    if (!pilot->hasPosition) continue;
    const PositionFields fields = parsePositionFields(pilot->positionValues);
    pilot->latLon = {parseFloat(fields.text[3]), parseFloat(fields.text[4])};
    pilot->where = unitVectorOf(pilot->latLon.latitudeDeg, pilot->latLon.longitudeDeg);
    if (pilot->relayable() && pilot->namedCrew()) {
      auto [found, fresh] = crewPilots.try_emplace(*pilot->crew, pilot.get());
      if (!fresh && pilot->id < found->second->id) found->second = pilot.get();
    }
  }
  for (const auto& [id, pilot] : pilots_) {
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
      if (pilot->slotState[slot].leaving) sendOutOfSight(*pilot, slot);
    }
    if (pilot->loggedIn && pilot->hasPosition) chooseSlotsFor(*pilot, crewPilots, now);
  }
  log_.forgetQuietKeys(now);
}

}  // namespace skyweave::server
