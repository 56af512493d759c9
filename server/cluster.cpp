/*
 * Links this relay to the other relays of a cluster over NATS. Each message it publishes is sealed
 * with the shared cluster key and its relay name. Each message it hears is size-checked, unsealed,
 * screened for replay, decoded and then dispatched by kind. Relay reports local pilots through
 * identityChanged, pilotLeft, positionRelayed and chatRelayed, and Cluster mirrors the other
 * relays' pilots into Relay as remote pilots. start must succeed before anything is published.
 * After that, beat reruns on a timer: it ends the joining window, sends heartbeats and pending
 * announcements, forgets silent relays and keeps the cell subscriptions current.
 */
#include "cluster.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "log_text.h"
#include "stats_fields.h"
#include "wire/sample_fields.h"

namespace skyweave::server {

namespace {

// Wall-clock time, so a login time means the same on every relay of the cluster.
std::int64_t unixMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Seal timestamps and the replay guard use wall-clock microseconds, because they are compared with
// other machines' clocks.
std::uint64_t unixMicroseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// A NATS URL as the log shows it: without the user and password it may carry.
std::string withoutCredentials(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t host = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t at = url.find('@', host);
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, host)) + std::string(url.substr(at + 1));
}

std::string urlsForLog(const std::vector<std::string>& urls) {
  std::string out;
  // The URLs are joined with commas, each without its credentials.
  for (const std::string& url : urls) out += (out.empty() ? "" : ",") + withoutCredentials(url);
  return out;
}

}  // namespace

// The link's callbacks capture this, so every received batch and connection change goes to
// received and connectionChanged on this object.
Cluster::Cluster(asio::io_context& io, const ServerOptions& options, Relay& relay, EventLog& log,
                 std::function<void(const std::string& reason)> nameTaken)
    : options_(options),
      relay_(relay),
      log_(log),
      nameTaken_(std::move(nameTaken)),
      link_(io, {[this](std::vector<NatsMessage>& batch) { received(batch); },
                 [this](bool up, const std::string& url) { connectionChanged(up, url); }}),
      beatTimer_(io),
      grid_(options.rangeNm * kKeepRangeFactor) {}

// Returns an empty string on success, otherwise a message for the operator. The key is loaded
// before the link starts because seal_ must exist before connectionChanged publishes or received
// unseals. Cell subjects are subscribed later by refreshCells. The single call to beat at the end
// starts the timer chain.
std::string Cluster::start() {
  if (options_.clusterKeyFile.empty()) {
    return "a cluster's relays share a key: give it with --cluster-key FILE";
  }
  std::string keyError;
  const std::optional<std::string> key = loadClusterKey(options_.clusterKeyFile, keyError);
  if (!key) return keyError;
  seal_.emplace(*key, options_.relayName);
  log_.line("cluster: joining as relay " + options_.relayName + " through NATS at " +
            urlsForLog(options_.clusterUrls));
  const std::string error = link_.start(options_.clusterUrls, options_.relayName);
  if (!error.empty()) return error;
  for (const std::string_view subject : {kIdentitySubject, kChatSubject, kRelaysSubject}) {
    link_.subscribe(std::string(subject));
  }
  beat();
  return {};
}

void Cluster::publish(std::string_view subject, std::string_view payload) {
  // seal_ is dereferenced unchecked, so this is reached only after start has loaded the key. Each
  // message is counted by whether the link accepted it.
  if (link_.publish(subject, seal_->seal(subject, payload, unixMicroseconds()))) {
    ++counters_.published;
  } else {
    ++counters_.unpublished;
  }
}

// Once NATS is back, the others learn this relay's pilots again and tell theirs.
void Cluster::connectionChanged(bool up, const std::string& url) {
  if (!up) {
    log_.line("cluster: lost NATS; serving this relay's own pilots until it returns");
    return;
  }
  // The joining window starts only on the first connection; a reconnect keeps the deadline it
  // already has.
  if (!joiningUntil_) joiningUntil_ = Clock::now() + kJoinWindow;
  log_.line("cluster: connected to NATS at " + withoutCredentials(url) + "; announcing " +
            std::to_string(relay_.localPilots().size()) + " pilots");
  publishHeartbeat();
  announceAll();
  // Asks every relay to announce its pilots, so this relay rebuilds its view of theirs.
  publish(kRelaysSubject, encodeAsk(options_.relayName, kEveryRelay));
}

void Cluster::announceAll() {
  for (const auto& [clientId, pilot] : relay_.localPilots()) identityChanged(*pilot);
}

ClusterIdentity Cluster::identityOf(const Pilot& pilot) const {
  const auto login = loginMs_.find(pilot.clientId);
  // A pilot without a recorded login gets 0. The user goes out only on a server with an accounts
  // file.
  return {login == loginMs_.end() ? 0 : login->second,
          pilot.seat,
          pilot.observer,
          pilot.callsign,
          pilot.crew,
          pilot.model,
          options_.accountsFile.empty() ? std::nullopt : std::optional(pilot.user)};
}

void Cluster::identityChanged(const Pilot& pilot) {
  // try_emplace keeps the first time, so later identity changes do not move the login time.
  loginMs_.try_emplace(pilot.clientId, unixMilliseconds());
  publish(kIdentitySubject, encodeIdentity(options_.relayName, pilot.clientId, identityOf(pilot)));
}

void Cluster::pilotLeft(const Pilot& pilot) {
  // A client number that comes back later starts with a new login time and a new published cell.
  loginMs_.erase(pilot.clientId);
  publishedCells_.erase(pilot.clientId);
  publish(kIdentitySubject, encodeLeft(options_.relayName, pilot.clientId));
}

// On the pilot's cell, and for a few reports after it moved on, on the cell it left too.
void Cluster::positionRelayed(const Pilot& pilot, std::string_view values,
                              const SampleFields& sample) {
  // Example: a pilot moving from cube A to cube B sets left to A and departureReports to
  // kDepartureReports. The next that many reports go to both B and A, so relays subscribed only to
  // A still see the pilot move on. A fresh entry has no left cube and publishes once.
  const CubeGrid::Cube cube =
      grid_.cubeOf(unitVectorOf(pilot.latLon.latitudeDeg, pilot.latLon.longitudeDeg));
  const auto [found, fresh] =
      publishedCells_.try_emplace(pilot.clientId, PublishedCell{cube, std::nullopt, 0});
  PublishedCell& cell = found->second;
  const auto same = [](const CubeGrid::Cube& a, const CubeGrid::Cube& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  };
  if (!same(cell.cube, cube)) {
    cell.left = cell.cube;
    cell.cube = cube;
    cell.departureReports = kDepartureReports;
  }
  // The sample fields follow the values, where a relay that does not know them reads nothing.
  std::string carried(values);
  // The "|" separates the values from the sample fields appended after them.
  carried += '|';
  appendSampleFields(carried, sample);
  const std::string message = encodePosition(options_.relayName, pilot.clientId, carried);
  publish(cellSubject(cube.x, cube.y, cube.z), message);
  if (cell.departureReports > 0 && cell.left) {
    --cell.departureReports;
    publish(cellSubject(cell.left->x, cell.left->y, cell.left->z), message);
  }
}

void Cluster::chatRelayed(std::string_view text) {
  publish(kChatSubject, encodeChat(options_.relayName, text));
}

// Gives the reason a login here must be refused. The client number is checked first; the user is
// checked only when it is non-empty.
std::optional<std::string> Cluster::heldElsewhere(int clientId, std::string_view user) const {
  if (const auto holder = relays_.holderOfClientId(clientId)) {
    return "client number " + std::to_string(clientId) + " is in use on relay " + *holder;
  }
  if (!user.empty()) {
    if (const auto holder = relays_.holderOfUser(user)) {
      return "user " + scrubbed(user) + " is logged in on relay " + *holder;
    }
  }
  return std::nullopt;
}

// Counts the client numbers held by other relays, as their heartbeats and identities list them,
// whether or not each has a remote pilot here.
std::size_t Cluster::remotePilotCount() const { return relays_.heldClientIds(); }

void Cluster::received(std::vector<NatsMessage>& batch) {
  // One time is taken for the whole batch and used for every drop and replay decision in it.
  const Clock::time_point now = Clock::now();
  for (NatsMessage& received : batch) {
    ++counters_.heard;
    const std::optional<Unsealed> sealed = unseal(received, now);
    if (!sealed) continue;
    ClusterDecoded decoded = decodeClusterMessage(received.subject, sealed->body);
    if (!decoded.message) {
      switch (decoded.error) {
        case ClusterDecodeError::Oversize:
          dropped(counters_.droppedOversize, received.subject, "too long", {}, now);
          break;
        case ClusterDecodeError::UnknownKind:
          dropped(counters_.droppedUnknownKind, received.subject, "unknown kind", sealed->body,
                  now);
          break;
        case ClusterDecodeError::BadRelayName:
          dropped(counters_.droppedBadName, received.subject, "no relay name", sealed->body, now);
          break;
        case ClusterDecodeError::Malformed:
          dropped(counters_.droppedMalformed, received.subject, "malformed", sealed->body, now);
          break;
      }
      continue;
    }
    ClusterMessage& message = *decoded.message;
    // The relay named in the body must be the one that sealed it, so one key holder cannot speak
    // in another relay's name.
    if (message.relay != sealed->relay) {
      dropped(counters_.droppedBadTag, received.subject,
              "sealed by relay " + scrubbed(sealed->relay) + " in the name of another", {}, now);
      continue;
    }
    // Before the joining window ends, hearing this relay's name from another process (unseal has
    // already dropped this process's own nonce) calls nameTaken_ and abandons the rest of the
    // batch.
    if (message.relay == options_.relayName && !joined_) {
      nameTaken_("another relay of the cluster is called " + options_.relayName +
                 "; give this one a name of its own with --relay-name");
      return;
    }
    // Once joined, a message under this relay's name (a relay started later under it, or one
    // replayed) is only counted: nothing heard on NATS may stop a running relay.
    if (message.relay == options_.relayName) {
      dropped(counters_.droppedOwnName, received.subject,
              "another relay calls itself " + options_.relayName, {}, now);
      continue;
    }
    handle(message, now);
  }
}

std::optional<Unsealed> Cluster::unseal(const NatsMessage& received, Clock::time_point now) {
  // Checked before the tag is computed: a flood of huge messages costs no hashing.
  if (received.payload.size() > kMaxHeartbeatMessageBytes + kMaxSealBytes) {
    dropped(counters_.droppedOversize, received.subject, "too long", {}, now);
    return std::nullopt;
  }
  const UnsealResult opened = seal_->open(received.subject, received.payload);
  if (!opened.message) {
    if (opened.error == UnsealError::Untagged) {
      dropped(counters_.droppedUntagged, received.subject, "no seal of this cluster", {}, now);
    } else {
      dropped(counters_.droppedBadTag, received.subject, "a seal not made with the cluster key", {},
              now);
    }
    return std::nullopt;
  }
  const Unsealed& sealed = *opened.message;
  // This relay's own message (NATS does not echo them) can only come back sent again.
  if (sealed.relay == options_.relayName && sealed.nonce == seal_->nonce()) {
    dropped(counters_.droppedReplayed, received.subject, "this relay's own message sent again", {},
            now);
    return std::nullopt;
  }
  // The guard keeps state per relay and nonce. Only Fresh lets the message through; a replay and a
  // message whose timestamp is too far from this relay's clock are both counted and dropped.
  switch (replayGuard_.check(sealed.relay, sealed.nonce, sealed.counter, unixMicroseconds())) {
    case ReplayGuard::Verdict::Fresh:
      return sealed;
    case ReplayGuard::Verdict::Replayed:
      dropped(counters_.droppedReplayed, received.subject, "heard before", {}, now);
      return std::nullopt;
    case ReplayGuard::Verdict::Stale:
      dropped(counters_.droppedStale, received.subject,
              "sealed more than " + std::to_string(ReplayGuard::kMaxClockSkew.count()) +
                  " s away from this relay's clock (a replay, or clocks that disagree)",
              {}, now);
      return std::nullopt;
  }
  // Reached only for a verdict outside the three listed.
  return std::nullopt;
}

void Cluster::dropped(std::uint64_t& counter, std::string_view subject, std::string_view why,
                      std::string_view payload, Clock::time_point now) {
  ++counter;
  // The reason is passed as log_.limited's first argument, so log lines are grouped by the kind of
  // drop. The payload, when given, is scrubbed before it is logged.
  log_.limited("cluster " + std::string(why),
               "cluster: message on " + scrubbed(subject) + " dropped: " + std::string(why) +
                   (payload.empty() ? "" : ": " + scrubbed(payload)),
               now);
}

void Cluster::handle(ClusterMessage& message, Clock::time_point now) {
  // Heartbeats, identities and asks may come from a relay not yet known, since they are how relays
  // become known. The other kinds need a relay already recorded.
  switch (message.kind) {
    case ClusterMessageKind::Heartbeat:
      if (message.clientIds.size() > kMaxPilotsPerRelay ||
          message.users.size() > kMaxPilotsPerRelay) {
        dropped(counters_.droppedOverCap, message.relay, "more pilots than a relay may hold", {},
                now);
        return;
      }
      handleHeartbeat(message);
      return;
    case ClusterMessageKind::Identity:
      handleIdentity(message, now);
      return;
    case ClusterMessageKind::Ask:
      // An ask only sets a flag; the next beat announces once, however many asks came in between.
      if (message.text == kEveryRelay || message.text == options_.relayName) announceDue_ = true;
      return;
    default:
      break;
  }
  if (!relays_.find(message.relay)) {
    dropped(counters_.droppedUnknownRelay, message.relay, "from a relay not heard of", {}, now);
    return;
  }
  switch (message.kind) {
    case ClusterMessageKind::Position:
      handlePosition(message, now);
      return;
    case ClusterMessageKind::Left:
      handleLeft(message);
      return;
    case ClusterMessageKind::Chat:
      handleChat(*relays_.find(message.relay), message, now);
      return;
    default:
      return;
  }
}

void Cluster::handleHeartbeat(const ClusterMessage& message) {
  const Clock::time_point now = Clock::now();
  // heard returns true the first time a relay is heard; this uses a fresh clock reading rather
  // than the batch time.
  if (relays_.heard(message.relay, now)) log_.line("cluster: relay " + message.relay + " joined");
  RemoteRelay& relay = *relays_.find(message.relay);
  // The heartbeat replaces the relay's whole client and user sets, and the next lines remove
  // remote pilots it no longer lists.
  relay.clientIds = {message.clientIds.begin(), message.clientIds.end()};
  relay.users = {message.users.begin(), message.users.end()};
  // A departure that was lost on the way.
  std::vector<int> gone;
  for (const auto& [clientId, pilot] : relay.pilots) {
    if (!relay.clientIds.contains(clientId)) gone.push_back(clientId);
  }
  for (const int clientId : gone) removePilot(relay, clientId);
}

// A relay speaks for the pilots it holds, never for another's: an identity for a client number
// that a session here or another relay holds ends nothing and is not shown. Should two relays
// let one number in at the same moment, each keeps its own session and neither shows the
// other's: both decide alike, and no session that was let in is ended by what NATS carries.
void Cluster::handleIdentity(const ClusterMessage& message, Clock::time_point now) {
  if (relays_.heard(message.relay, now)) log_.line("cluster: relay " + message.relay + " joined");
  RemoteRelay& relay = *relays_.find(message.relay);
  const int clientId = message.clientId;
  const std::optional<std::string> holder = relays_.holderOfClientId(clientId);
  if (relay_.localPilots().contains(clientId) || (holder && *holder != message.relay)) {
    ++counters_.droppedHeldHere;
    return;
  }
  // The cap applies only to a new number; an identity for a number already held always passes this
  // check.
  if (!relay.clientIds.contains(clientId) && relay.clientIds.size() >= kMaxPilotsPerRelay) {
    dropped(counters_.droppedOverCap, message.relay, "more pilots than a relay may hold", {}, now);
    return;
  }
  relay.clientIds.insert(clientId);
  // Users are added here and removed by handleLeft or by the next heartbeat's full set.
  if (message.identity.user) relay.users.insert(*message.identity.user);
  RemotePilot* pilot = remotePilot(relay, message.relay, clientId, now);
  if (!pilot) return;
  pilot->identified = true;
  pilot->user = message.identity.user;
  pilot->callsign = message.identity.callsign;
  relay_.setRemoteIdentity(pilot->key, message.identity);
}

// A chat line from another relay is one of its pilots' lines ("CALLSIGN: text"), within what
// that many pilots may say from one address each, and then within the server's chat budget.
void Cluster::handleChat(RemoteRelay& relay, const ClusterMessage& message, Clock::time_point now) {
  // speakers counts the relay's pilots that have a callsign. A line must begin with one of those
  // callsigns followed by ": ".
  std::size_t speakers = 0;
  bool fromItsPilot = false;
  for (const auto& [clientId, pilot] : relay.pilots) {
    if (!pilot.callsign) continue;
    ++speakers;
    if (message.text.starts_with(*pilot.callsign + ": ")) fromItsPilot = true;
  }
  if (!fromItsPilot) {
    dropped(counters_.droppedNotItsPilot, message.relay, "chat not from one of its pilots",
            message.text, now);
    return;
  }
  // Example: 3 identified pilots at 0.5 lines per address give a rate of 1.5 and a burst of 3.
  // setRate runs on every line, so the budget follows the relay's current pilot count. The rate is
  // never zero here, because a line that passed the check has at least one speaker.
  const double rate = options_.chatLinesPerAddress * static_cast<double>(speakers);
  if (!relay.chatLines) relay.chatLines.emplace(rate, 2 * rate, now);
  relay.chatLines->setRate(now, rate, 2 * rate);
  if (!relay.chatLines->take(now)) {
    ++counters_.droppedChatCapped;
    return;
  }
  relay_.remoteChat(message.text, now);
}

void Cluster::handlePosition(const ClusterMessage& message, Clock::time_point now) {
  RemoteRelay& relay = *relays_.find(message.relay);
  // A position is taken only for a number the relay has claimed in a heartbeat or identity.
  if (!relay.clientIds.contains(message.clientId)) {
    dropped(counters_.droppedNotItsPilot, message.relay, "a position of a pilot it does not hold",
            {}, now);
    return;
  }
  RemotePilot* pilot = remotePilot(relay, message.relay, message.clientId, now);
  if (!pilot) return;
  // Relay parses the values; nullopt means they were rejected and the pilot keeps its last place.
  const std::optional<LatLon> place = relay_.remotePosition(pilot->key, message.values, now);
  if (!place) {
    ++counters_.droppedBadValues;
    return;
  }
  // The cube is remembered so that refreshCells can clear the pilot's position when that cell is
  // let go.
  pilot->cube = grid_.keyOf(unitVectorOf(place->latitudeDeg, place->longitudeDeg));
  // An unidentified pilot prompts an ask, which ask throttles per relay.
  if (!pilot->identified) ask(relay, message.relay, now);
}

void Cluster::handleLeft(const ClusterMessage& message) {
  RemoteRelay& relay = *relays_.find(message.relay);
  relay.clientIds.erase(message.clientId);
  const auto found = relay.pilots.find(message.clientId);
  // A pilot never identified has no user to remove here; its user entry stays until the next
  // heartbeat replaces the set.
  if (found != relay.pilots.end() && found->second.user) relay.users.erase(*found->second.user);
  removePilot(relay, message.clientId);
}

RemotePilot* Cluster::remotePilot(RemoteRelay& relay, const std::string& name, int clientId,
                                  Clock::time_point now) {
  // Returns the existing entry. Otherwise it creates one with a key from Relay, unless a local
  // session holds the number, in which case it returns nullptr.
  const auto found = relay.pilots.find(clientId);
  if (found != relay.pilots.end()) return &found->second;
  if (relay_.localPilots().contains(clientId)) {
    ++counters_.droppedHeldHere;
    return nullptr;
  }
  return &relay.pilots
              .emplace(clientId, RemotePilot{relay_.addRemotePilot(name, clientId, now),
                                             std::nullopt, std::nullopt, false, std::nullopt})
              .first->second;
}

void Cluster::removePilot(RemoteRelay& relay, int clientId) {
  const auto found = relay.pilots.find(clientId);
  if (found == relay.pilots.end()) return;
  // Relay drops the pilot before the entry that holds its key is erased.
  relay_.removeRemotePilot(found->second.key);
  relay.pilots.erase(found);
}

void Cluster::ask(RemoteRelay& relay, const std::string& target, Clock::time_point now) {
  // At most one ask per relay every kAskInterval.
  if (relay.askedAt && now - *relay.askedAt < kAskInterval) return;
  relay.askedAt = now;
  publish(kRelaysSubject, encodeAsk(options_.relayName, target));
}

void Cluster::beat() {
  const Clock::time_point now = Clock::now();
  // The window ends only once joiningUntil_ has been set by a first connection.
  if (!joined_ && joiningUntil_ && now >= *joiningUntil_) {
    joined_ = true;
    log_.line("cluster: joined as relay " + options_.relayName + ": no other relay has its name");
  }
  publishHeartbeat();
  if (announceDue_) {
    announceDue_ = false;
    announceAll();
  }
  forgetSilentRelays(now);
  refreshCells(now);
  beatTimer_.expires_after(kHeartbeatInterval);
  // A cancelled or failed wait ends the chain; otherwise beat reschedules itself every
  // kHeartbeatInterval.
  beatTimer_.async_wait([this](std::error_code error) {
    if (!error) beat();
  });
}

void Cluster::publishHeartbeat() {
  std::vector<int> clientIds;
  std::vector<std::string> users;
  for (const auto& [clientId, pilot] : relay_.localPilots()) {
    clientIds.push_back(clientId);
    // Users are listed only on a server with an accounts file, and they come in localPilots'
    // order; only the client numbers are sorted.
    if (!options_.accountsFile.empty()) users.push_back(pilot->user);
  }
  std::sort(clientIds.begin(), clientIds.end());
  publish(kRelaysSubject, encodeHeartbeat(options_.relayName, clientIds, users));
}

void Cluster::forgetSilentRelays(Clock::time_point now) {
  for (const std::string& name : relays_.silentSince(now - kRelaySilence)) {
    RemoteRelay& relay = *relays_.find(name);
    // The count is the client numbers the relay held, which can exceed the pilots shown here.
    const std::size_t count = relay.clientIds.size();
    // Each of its pilots is removed from Relay before the relay record, which holds their keys, is
    // forgotten.
    for (const auto& [clientId, pilot] : relay.pilots) relay_.removeRemotePilot(pilot.key);
    relays_.forget(name);
    log_.line("cluster: relay " + name + " not heard for " + std::to_string(kRelaySilence.count()) +
              " s; its " + std::to_string(count) + " pilots removed");
  }
}

// Every cell within reach of a local pilot with a position (receivers all: observers and crew
// members too) is subscribed; one out of reach for kCellLinger is let go, and the remote pilots
// last heard in it leave the slots (their positions no longer come).
void Cluster::refreshCells(Clock::time_point now) {
  for (const auto& [clientId, pilot] : relay_.localPilots()) {
    if (!pilot->hasPosition) continue;
    const UnitVector where = unitVectorOf(pilot->latLon.latitudeDeg, pilot->latLon.longitudeDeg);
    grid_.forEachAround(where, [&](std::int64_t x, std::int64_t y, std::int64_t z) {
      // cells_ is keyed by cube key. Every cell in reach gets its time refreshed, and a cell new
      // to the map is also subscribed.
      const auto [cell, fresh] = cells_.try_emplace(CubeGrid::keyOf(x, y, z));
      cell->second.neededAt = now;
      if (fresh) {
        cell->second.subject = cellSubject(x, y, z);
        link_.subscribe(cell->second.subject);
      }
    });
  }
  // The cells to let go are collected first, because erasing from cells_ while iterating over it
  // would invalidate the loop.
  std::vector<std::uint64_t> letGo;
  for (const auto& [cube, cell] : cells_) {
    if (now - cell.neededAt > kCellLinger) letGo.push_back(cube);
  }
  for (const std::uint64_t cube : letGo) {
    link_.unsubscribe(cells_.at(cube).subject);
    cells_.erase(cube);
    for (auto& [name, relay] : relays_.all()) {
      for (auto& [clientId, pilot] : relay.pilots) {
        // Only pilots last placed in this cell lose their position; their cube is reset so a later
        // report places them again.
        if (pilot.cube != cube) continue;
        relay_.remotePositionLost(pilot.key);
        pilot.cube.reset();
      }
    }
  }
}

std::string Cluster::statsText(double seconds) {
  const ClusterCounters& c = counters_;
  // Each figure is the change since the previous call, and the rates divide it by seconds; the
  // snapshot updated at the end makes each call cover the span since the last one.
  const ClusterCounters& p = countersAtLastStats_;
  std::string text = " cluster: nats=";
  text += link_.up() ? "up" : "down";
  auto field = [&text](std::string_view name, std::uint64_t value) {
    appendCount(text, name, value);
  };
  field("relays", relays_.size());
  field("remote-pilots", remotePilotCount());
  field("cells", cells_.size());
  appendRate(text, "published", (c.published - p.published) / seconds);
  appendRate(text, "heard", (c.heard - p.heard) / seconds);
  field("unpublished", c.unpublished - p.unpublished);
  text += " dropped:";
  field("nats-untagged", c.droppedUntagged - p.droppedUntagged);
  field("nats-bad-tag", c.droppedBadTag - p.droppedBadTag);
  field("nats-replayed", c.droppedReplayed - p.droppedReplayed);
  field("nats-stale", c.droppedStale - p.droppedStale);
  field("nats-oversize", c.droppedOversize - p.droppedOversize);
  field("nats-unknown-kind", c.droppedUnknownKind - p.droppedUnknownKind);
  field("nats-bad-name", c.droppedBadName - p.droppedBadName);
  field("nats-malformed", c.droppedMalformed - p.droppedMalformed);
  field("nats-own-name", c.droppedOwnName - p.droppedOwnName);
  field("nats-unknown-relay", c.droppedUnknownRelay - p.droppedUnknownRelay);
  field("nats-bad-values", c.droppedBadValues - p.droppedBadValues);
  field("nats-held-here", c.droppedHeldHere - p.droppedHeldHere);
  field("nats-over-cap", c.droppedOverCap - p.droppedOverCap);
  field("nats-not-its-pilot", c.droppedNotItsPilot - p.droppedNotItsPilot);
  field("nats-chat-capped", c.droppedChatCapped - p.droppedChatCapped);
  // The link's lost-message count is a running total, so its previous value is kept separately to
  // report the change.
  const std::uint64_t lost = link_.droppedMessages();
  field("nats-lost", lost - lostAtLastStats_);
  countersAtLastStats_ = c;
  lostAtLastStats_ = lost;
  return text;
}

ClusterFigures Cluster::figures() const {
  // Unlike statsText, these are running totals and leave the snapshot untouched.
  return {link_.up(),    relays_.size(), remotePilotCount(),
          cells_.size(), counters_,      link_.droppedMessages()};
}

}  // namespace skyweave::server
