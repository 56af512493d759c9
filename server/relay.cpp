#include "relay.h"

#include "aircraft_path.h"
#include "log_text.h"
#include "wire/client_messages.h"
#include "wire/server_records.h"

namespace skyweave::server {

Relay::Relay(const ServerOptions& options, std::optional<Accounts> accounts, RelayOutput& output,
             EventLog& log)
    : options_(options),
      accounts_(std::move(accounts)),
      output_(output),
      log_(log),
      addresses_(options.chatLinesPerAddress),
      chatDeliveries_(options.chatDeliveriesPerSecond, 2 * options.chatDeliveriesPerSecond,
                      Clock::time_point{}),
      places_(options.rangeNm * kKeepRangeFactor) {}

Relay::~Relay() = default;

Pilot* Relay::find(PilotKey key) {
  auto& pilots = key >= kFirstRemoteKey ? remotePilots_ : pilots_;
  const auto found = pilots.find(key);
  return found == pilots.end() ? nullptr : found->second.get();
}

void Relay::logLimited(const Pilot& pilot, std::string_view what, Clock::time_point now) {
  log_.limited(pilot.peerText + std::string(what.substr(0, what.find(':'))),
               pilot.label() + ": " + std::string(what), now);
}

void Relay::lineReceived(ConnectionId connection, std::string_view line, Clock::time_point now) {
  Pilot* pilot = find(connection);
  if (!pilot) return;
  pilot->lastHeardAt = now;
  pilot->streamHeardAt = now;
  if (!pilot->lines.take(now)) {
    // A flood of lines comes here by the thousand: count, and say so now and then.
    ++counters_.linesCapped;
    ++pilot->linesCappedUnlogged;
    if (now - pilot->lineCapLoggedAt >= EventLog::kRepeatInterval) logCappedLines(*pilot, now);
    return;
  }
  const std::optional<ClientMessage> message = parseClientMessage(line);
  if (!pilot->loggedIn) {
    if (!message || message->kind != ClientMessageKind::Login) {
      refuse(*pilot, Refusal::NotALogin,
             "connection from " + pilot->peerText +
                 " refused: first line is not a login: " + scrubbed(line),
             now);
      return;
    }
    handleLogin(*pilot, message->clientId, message->text, message->digest, now);
    return;
  }
  if (!message) {
    logLimited(*pilot, "malformed line ignored: " + scrubbed(line), now);
    return;
  }
  if (message->clientId != pilot->clientId) {
    logLimited(*pilot, "line ignored: it names client " + std::to_string(message->clientId), now);
    return;
  }
  switch (message->kind) {
    case ClientMessageKind::Closing:
      endSession(*pilot, "closing message", now);
      return;
    case ClientMessageKind::Plane:
      if (updateIdentity(*pilot, pilot->model, relayableAircraftPath(message->text),
                         kModelRecord)) {
        announce(*pilot);
      }
      return;
    case ClientMessageKind::ViewOnlyCallsign:
    case ClientMessageKind::Callsign: {
      const bool becameObserver =
          message->kind == ClientMessageKind::ViewOnlyCallsign && !pilot->observer;
      if (becameObserver) {
        pilot->observer = true;
        withdraw(*pilot);
      }
      if (updateIdentity(*pilot, pilot->callsign, std::string(message->text), kCallsignRecord) ||
          becameObserver) {
        announce(*pilot);
      }
      return;
    }
    case ClientMessageKind::Crew: {
      const bool wasRelayable = pilot->relayable();
      const bool seatChanged = pilot->seat != message->seat;
      pilot->seat = message->seat;
      if (updateIdentity(*pilot, pilot->crew, std::string(message->text), kCrewRecord) ||
          seatChanged) {
        announce(*pilot);
      }
      if (wasRelayable && !pilot->relayable()) withdraw(*pilot);
      // A member whose crew has no name flies its own aircraft from the positions of every
      // pilot shown with a "BLANK" crew record, as most are: it is shown nobody from now on,
      // not only from its next choice of slots.
      if (pilot->crewMember() && !pilot->namedCrew()) emptyTable(*pilot);
      return;
    }
    case ClientMessageKind::Chat:
      relayChat(*pilot, message->text, now);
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

void Relay::logCappedLines(Pilot& pilot, Clock::time_point now) {
  log_.limited("lines " + pilot.peerText,
               pilot.label() + ": " + std::to_string(pilot.linesCappedUnlogged) +
                   " lines dropped: over " + decimalText(options_.maxLinesPerSecond) +
                   " lines per second",
               now);
  pilot.linesCappedUnlogged = 0;
  pilot.lineCapLoggedAt = now;
}

Clock::duration Relay::readPause(ConnectionId connection, Clock::time_point now) {
  Pilot* pilot = find(connection);
  return pilot ? pilot->lines.timeToNextToken(now) : Clock::duration::zero();
}

// Sends the changed value to the receivers that show the pilot; false when it did not change.
bool Relay::updateIdentity(Pilot& pilot, std::optional<std::string>& field, std::string value,
                           char recordType) {
  if (field == value) return false;
  field = std::move(value);
  const std::string payload =
      recordType == kCallsignRecord ? relayedCallsign(*field) : std::string(relayedValue(*field));
  for (const Watcher& watcher : pilot.watchers) {
    std::string record;
    appendServerRecord(record, watcher.slot, recordType, payload);
    output_.sendText(watcher.receiver->id, record);
  }
  return true;
}

// Tells the cluster of a local pilot's login or new identity.
void Relay::announce(const Pilot& pilot) {
  if (cluster_ && !pilot.remote) cluster_->identityChanged(pilot);
}

// A line goes to every logged-in client, so it costs as many deliveries as there are clients:
// the server's budget counts deliveries, the sender's address's budget counts lines. A line over
// either is dropped, and its sender told so (now and then, not for every line). In a cluster the
// line reaches every relay's clients, and each relay counts all of them against its budget.
void Relay::relayChat(Pilot& sender, std::string_view text, Clock::time_point now) {
  const double deliveries =
      static_cast<double>(byClientId_.size() + (cluster_ ? cluster_->remotePilotCount() : 0));
  const bool serverHasRoom = chatDeliveries_.canTake(now, deliveries);
  if (!serverHasRoom || !addresses_.takeChatLine(sender.peerAddress, now)) {
    ++counters_.chatCapped;
    const std::string budget = serverHasRoom ? "its address's" : "the server's";
    logLimited(sender, "chat line dropped: over " + budget + " chat budget", now);
    if (!sender.chatNoticeAt || now - *sender.chatNoticeAt >= kChatNoticeInterval) {
      sender.chatNoticeAt = now;
      std::string notice;
      appendServerRecord(notice, 0, kChatRecord,
                         serverHasRoom
                             ? "server: chat line not relayed: too much chat from your address"
                             : "server: chat line not relayed: too much chat on the server");
      output_.sendText(sender.id, notice);
    }
    return;
  }
  chatDeliveries_.take(now, deliveries);
  const std::string name = sender.callsign && !sender.callsign->empty()
                               ? *sender.callsign
                               : "client " + std::to_string(sender.clientId);
  const std::string line = name + ": " + std::string(text);
  std::string record;
  appendServerRecord(record, 0, kChatRecord, line);
  for (const auto& [clientId, pilot] : byClientId_) output_.sendText(pilot->id, record);
  if (cluster_) cluster_->chatRelayed(line);
}

void Relay::tick(Clock::time_point now) {
  expireSessions(now);
  sendDueOutOfSightPositions();
  refreshPlaces();
  makeDueChoices(now);
  addresses_.forgetIdle(now);
  log_.forgetQuietKeys(now);
}

}  // namespace skyweave::server
