// Sessions: admission, login, refusal, takeover and end.
#include <cmath>

#include "log_text.h"
#include "relay.h"
#include "wire/server_records.h"

namespace skyweave::server {

namespace {

// Refusals are logged per kind and address, so a flood of one kind from one address shows as
// one line per interval.
constexpr std::array<std::string_view, kRefusalKinds> kRefusalKeys = {
    "refused full ",          "refused address full ", "refused not a login ",  "refused no login ",
    "refused client number ", "refused bad login ",    "refused logins barred "};

}  // namespace

void Relay::connected(ConnectionId connection, const asio::ip::tcp::endpoint& peer,
                      Clock::time_point now) {
  Pilot& pilot =
      *pilots_
           .emplace(connection, std::make_unique<Pilot>(
                                    connection, peer.address(), endpointText(peer), now,
                                    options_.maxLinesPerSecond, options_.maxReportsPerSecond))
           .first->second;
  addresses_.connectionOpened(peer.address(), now);
  if (pilots_.size() > static_cast<std::size_t>(options_.maxSessions)) {
    refuse(pilot, Refusal::ServerFull,
           "connection from " + pilot.peerText + " refused: server full (" +
               std::to_string(options_.maxSessions) + " connections)",
           now);
  } else if (addresses_.connections(peer.address()) > options_.maxSessionsPerAddress) {
    refuse(pilot, Refusal::AddressFull,
           "connection from " + pilot.peerText + " refused: its address holds " +
               std::to_string(options_.maxSessionsPerAddress) + " connections already",
           now);
  }
}

// The password comes first: nothing about other sessions (a client number in use) is told to a
// client that has not proved who it is. With accounts, a user who logs in again takes its
// session over from the old one, whose link may have died without a word; without, the same
// client number from the same address does once the old stream has been silent a while.
void Relay::handleLogin(Pilot& pilot, int clientId, std::string_view user, std::string_view digest,
                        Clock::time_point now) {
  const std::string who =
      "client " + std::to_string(clientId) + " user " + scrubbed(user) + " from " + pilot.peerText;
  Pilot* previous = nullptr;
  if (accounts_) {
    const Clock::duration barred = addresses_.loginBarredFor(pilot.peerAddress, now);
    if (barred > Clock::duration::zero()) {
      refuse(pilot, Refusal::LoginsBarred,
             "login of " + who + " refused: too many failed logins from its address; " +
                 "try again in " +
                 secondsText(std::ceil(std::chrono::duration<double>(barred).count())),
             now);
      return;
    }
    const Accounts::Verdict verdict = accounts_->check(clientId, user, digest);
    if (verdict != Accounts::Verdict::Accepted) {
      addresses_.loginFailed(pilot.peerAddress, now);
      const std::string refused = "login of " + who + " refused: ";
      // The client is not told which of the two was wrong.
      refuse(pilot, Refusal::BadLogin,
             refused + (verdict == Accounts::Verdict::UnknownUser ? "unknown user"
                                                                  : "wrong password digest"),
             now, refused + "wrong user or password");
      return;
    }
    addresses_.loginSucceeded(pilot.peerAddress);
    const auto found = byUser_.find(std::string(user));
    if (found != byUser_.end()) previous = found->second;
  }
  const auto holder = byClientId_.find(clientId);
  if (holder != byClientId_.end() && !accounts_ && takesOver(pilot, *holder->second, now)) {
    previous = holder->second;
  }
  if (holder != byClientId_.end() && holder->second != previous) {
    refuse(pilot, Refusal::ClientNumber, "login of " + who + " refused: client number in use", now);
    return;
  }
  if (cluster_) {
    const std::optional<std::string> elsewhere =
        cluster_->heldElsewhere(clientId, accounts_ ? user : std::string_view());
    if (elsewhere) {
      refuse(pilot, Refusal::ClientNumber, "login of " + who + " refused: " + *elsewhere, now);
      return;
    }
  }
  if (previous) takeOver(*previous, pilot, now);
  if (accounts_) byUser_.emplace(std::string(user), &pilot);
  pilot.loggedIn = true;
  pilot.clientId = clientId;
  pilot.user = user;
  byClientId_.emplace(clientId, &pilot);
  log_.line("login " + who);
  announce(pilot);
}

// The open server's way back for a plug-in whose link died: the same address, and the old
// stream silent long enough that it is not a second live copy of that client.
bool Relay::takesOver(const Pilot& newcomer, const Pilot& holder, Clock::time_point now) const {
  return newcomer.peerAddress == holder.peerAddress &&
         now - holder.streamHeardAt >= kStreamSilenceBeforeTakeOver;
}

// The refused client learns why in its chat console (toClient, when it must learn less than the
// log), then the stream closes.
void Relay::refuse(Pilot& pilot, Refusal kind, std::string_view reason, Clock::time_point now,
                   std::string_view toClient) {
  ++counters_.refused[static_cast<int>(kind)];
  std::string notice;
  appendServerRecord(notice, 0, kChatRecord,
                     "server: " + std::string(toClient.empty() ? reason : toClient));
  output_.sendText(pilot.id, notice);
  log_.limited(std::string(kRefusalKeys[static_cast<int>(kind)]) + pilot.peerAddress.to_string(),
               reason, now);
  forget(pilot, now);
}

void Relay::takeOver(Pilot& previous, const Pilot& successor, Clock::time_point now) {
  ++counters_.takenOver;
  const std::string reason = "taken over by a new login from " + successor.peerText;
  std::string notice;
  appendServerRecord(notice, 0, kChatRecord, "server: session " + reason);
  output_.sendText(previous.id, notice);
  endSession(previous, reason, now);
}

void Relay::endSession(Pilot& pilot, std::string_view reason, Clock::time_point now) {
  log_.line("logout " + pilot.label() + ": " + std::string(reason));
  forget(pilot, now);
}

// Drops every trace of the pilot and closes its connection.
void Relay::forget(Pilot& pilot, Clock::time_point now) {
  const ConnectionId id = pilot.id;
  if (pilot.linesCappedUnlogged > 0) logCappedLines(pilot, now);
  withdraw(pilot);
  stopReceiving(pilot);
  if (pilot.loggedIn) {
    if (cluster_) cluster_->pilotLeft(pilot);
    byClientId_.erase(pilot.clientId);
    if (accounts_) byUser_.erase(pilot.user);
  }
  addresses_.connectionClosed(pilot.peerAddress);
  pilots_.erase(id);
  output_.closeConnection(id);
}

void Relay::connectionLost(ConnectionId connection, std::string_view reason,
                           Clock::time_point now) {
  Pilot* pilot = find(connection);
  if (!pilot) return;
  if (pilot->loggedIn) {
    endSession(*pilot, reason, now);
  } else {
    log_.limited(
        "ended before login " + pilot->peerAddress.to_string(),
        "connection from " + pilot->peerText + " ended before login: " + std::string(reason), now);
    forget(*pilot, now);
  }
}

void Relay::expireSessions(Clock::time_point now) {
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
      ++counters_.endedSilent;
      endSession(*pilot, "silent for " + secondsText(options_.silenceTimeoutSeconds), now);
    } else {
      refuse(*pilot, Refusal::NoLoginInTime,
             "connection from " + pilot->peerText + " refused: no login within " +
                 secondsText(options_.loginTimeoutSeconds),
             now);
    }
  }
}

}  // namespace skyweave::server
