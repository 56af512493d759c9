#include "cluster.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "log_text.h"
#include "stats_fields.h"
#include "wire/sample_fields.h"

namespace skyweave::server {

namespace {

std::int64_t unixMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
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
  for (const std::string& url : urls) out += (out.empty() ? "" : ",") + withoutCredentials(url);
  return out;
}

}  // namespace

Cluster::Cluster(asio::io_context& io, const ServerOptions& options, Relay& relay, EventLog& log)
    : options_(options),
      relay_(relay),
      log_(log),
      link_(io, {[this](std::vector<NatsMessage>& batch) { received(batch); },
                 [this](bool up, const std::string& url) { connectionChanged(up, url); }}),
      beatTimer_(io),
      grid_(options.rangeNm * kKeepRangeFactor) {}

std::string Cluster::start() {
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
  if (link_.publish(subject, payload)) {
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
  log_.line("cluster: connected to NATS at " + withoutCredentials(url) + "; announcing " +
            std::to_string(relay_.localPilots().size()) + " pilots");
  publishHeartbeat();
  announceAll();
  publish(kRelaysSubject, encodeAsk(options_.relayName, kEveryRelay));
}

void Cluster::announceAll() {
  for (const auto& [clientId, pilot] : relay_.localPilots()) identityChanged(*pilot);
}

ClusterIdentity Cluster::identityOf(const Pilot& pilot) const {
  const auto login = loginMs_.find(pilot.clientId);
  return {login == loginMs_.end() ? 0 : login->second,
          pilot.seat,
          pilot.observer,
          pilot.callsign,
          pilot.crew,
          pilot.model,
          options_.accountsFile.empty() ? std::nullopt : std::optional(pilot.user)};
}

void Cluster::identityChanged(const Pilot& pilot) {
  loginMs_.try_emplace(pilot.clientId, unixMilliseconds());
  publish(kIdentitySubject, encodeIdentity(options_.relayName, pilot.clientId, identityOf(pilot)));
}

void Cluster::pilotLeft(const Pilot& pilot) {
  loginMs_.erase(pilot.clientId);
  publishedCells_.erase(pilot.clientId);
  publish(kIdentitySubject, encodeLeft(options_.relayName, pilot.clientId));
}

// On the pilot's cell, and for a few reports after it moved on, on the cell it left too.
void Cluster::positionRelayed(const Pilot& pilot, std::string_view values,
                              const SampleFields& sample) {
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

std::size_t Cluster::remotePilotCount() const { return relays_.heldClientIds(); }

void Cluster::received(std::vector<NatsMessage>& batch) {
  const Clock::time_point now = Clock::now();
  for (NatsMessage& received : batch) {
    ++counters_.heard;
    ClusterDecoded decoded = decodeClusterMessage(received.subject, received.payload);
    if (!decoded.message) {
      switch (decoded.error) {
        case ClusterDecodeError::Oversize:
          dropped(counters_.droppedOversize, received.subject, "too long", {}, now);
          break;
        case ClusterDecodeError::UnknownKind:
          dropped(counters_.droppedUnknownKind, received.subject, "unknown kind", received.payload,
                  now);
          break;
        case ClusterDecodeError::BadRelayName:
          dropped(counters_.droppedBadName, received.subject, "no relay name", received.payload,
                  now);
          break;
        case ClusterDecodeError::Malformed:
          dropped(counters_.droppedMalformed, received.subject, "malformed", received.payload, now);
          break;
      }
      continue;
    }
    ClusterMessage& message = *decoded.message;
    if (message.relay == options_.relayName) {
      dropped(counters_.droppedOwnName, received.subject,
              "another relay calls itself " + options_.relayName, {}, now);
      continue;
    }
    handle(message, now);
  }
}

void Cluster::dropped(std::uint64_t& counter, std::string_view subject, std::string_view why,
                      std::string_view payload, Clock::time_point now) {
  ++counter;
  log_.limited("cluster " + std::string(why),
               "cluster: message on " + scrubbed(subject) + " dropped: " + std::string(why) +
                   (payload.empty() ? "" : ": " + scrubbed(payload)),
               now);
}

void Cluster::handle(ClusterMessage& message, Clock::time_point now) {
  switch (message.kind) {
    case ClusterMessageKind::Heartbeat:
      handleHeartbeat(message);
      return;
    case ClusterMessageKind::Identity:
      handleIdentity(message, now);
      return;
    case ClusterMessageKind::Ask:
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
      relay_.remoteChat(message.text, now);
      return;
    default:
      return;
  }
}

void Cluster::handleHeartbeat(const ClusterMessage& message) {
  const Clock::time_point now = Clock::now();
  if (relays_.heard(message.relay, now)) log_.line("cluster: relay " + message.relay + " joined");
  RemoteRelay& relay = *relays_.find(message.relay);
  relay.clientIds = {message.clientIds.begin(), message.clientIds.end()};
  relay.users = {message.users.begin(), message.users.end()};
  // A departure that was lost on the way.
  std::vector<int> gone;
  for (const auto& [clientId, pilot] : relay.pilots) {
    if (!relay.clientIds.contains(clientId)) gone.push_back(clientId);
  }
  for (const int clientId : gone) removePilot(relay, clientId);
}

// Two relays that each let the same client number in at about the same time (before either
// heard of the other's) keep the earlier login; the relay whose session came later ends it.
void Cluster::handleIdentity(const ClusterMessage& message, Clock::time_point now) {
  if (relays_.heard(message.relay, now)) log_.line("cluster: relay " + message.relay + " joined");
  RemoteRelay& relay = *relays_.find(message.relay);
  const int clientId = message.clientId;
  if (relay_.localPilots().contains(clientId)) {
    const auto local = loginMs_.find(clientId);
    const std::int64_t localMs = local == loginMs_.end() ? 0 : local->second;
    const bool localFirst =
        std::tie(localMs, options_.relayName) < std::tie(message.identity.loginMs, message.relay);
    if (localFirst) {
      // The other relay learns of the earlier login, and ends its own session.
      identityChanged(*relay_.localPilots().at(clientId));
      ++counters_.droppedHeldHere;
      return;
    }
    relay_.endLocalSession(clientId,
                           "client number " + std::to_string(clientId) + " logged in on relay " +
                               message.relay + " first",
                           now);
  }
  relay.clientIds.insert(clientId);
  if (message.identity.user) relay.users.insert(*message.identity.user);
  RemotePilot* pilot = remotePilot(relay, message.relay, clientId, now);
  if (!pilot) return;
  pilot->identified = true;
  pilot->user = message.identity.user;
  relay_.setRemoteIdentity(pilot->key, message.identity);
}

void Cluster::handlePosition(const ClusterMessage& message, Clock::time_point now) {
  RemoteRelay& relay = *relays_.find(message.relay);
  RemotePilot* pilot = remotePilot(relay, message.relay, message.clientId, now);
  if (!pilot) return;
  const std::optional<LatLon> place = relay_.remotePosition(pilot->key, message.values, now);
  if (!place) {
    ++counters_.droppedBadValues;
    return;
  }
  pilot->cube = grid_.keyOf(unitVectorOf(place->latitudeDeg, place->longitudeDeg));
  if (!pilot->identified) ask(relay, message.relay, now);
}

void Cluster::handleLeft(const ClusterMessage& message) {
  RemoteRelay& relay = *relays_.find(message.relay);
  relay.clientIds.erase(message.clientId);
  const auto found = relay.pilots.find(message.clientId);
  if (found != relay.pilots.end() && found->second.user) relay.users.erase(*found->second.user);
  removePilot(relay, message.clientId);
}

RemotePilot* Cluster::remotePilot(RemoteRelay& relay, const std::string& name, int clientId,
                                  Clock::time_point now) {
  const auto found = relay.pilots.find(clientId);
  if (found != relay.pilots.end()) return &found->second;
  if (relay_.localPilots().contains(clientId)) {
    ++counters_.droppedHeldHere;
    return nullptr;
  }
  return &relay.pilots
              .emplace(clientId, RemotePilot{relay_.addRemotePilot(name, clientId, now),
                                             std::nullopt, false, std::nullopt})
              .first->second;
}

void Cluster::removePilot(RemoteRelay& relay, int clientId) {
  const auto found = relay.pilots.find(clientId);
  if (found == relay.pilots.end()) return;
  relay_.removeRemotePilot(found->second.key);
  relay.pilots.erase(found);
}

void Cluster::ask(RemoteRelay& relay, const std::string& target, Clock::time_point now) {
  if (relay.askedAt && now - *relay.askedAt < kAskInterval) return;
  relay.askedAt = now;
  publish(kRelaysSubject, encodeAsk(options_.relayName, target));
}

void Cluster::beat() {
  const Clock::time_point now = Clock::now();
  publishHeartbeat();
  if (announceDue_) {
    announceDue_ = false;
    announceAll();
  }
  forgetSilentRelays(now);
  refreshCells(now);
  beatTimer_.expires_after(kHeartbeatInterval);
  beatTimer_.async_wait([this](std::error_code error) {
    if (!error) beat();
  });
}

void Cluster::publishHeartbeat() {
  std::vector<int> clientIds;
  std::vector<std::string> users;
  for (const auto& [clientId, pilot] : relay_.localPilots()) {
    clientIds.push_back(clientId);
    if (!options_.accountsFile.empty()) users.push_back(pilot->user);
  }
  std::sort(clientIds.begin(), clientIds.end());
  publish(kRelaysSubject, encodeHeartbeat(options_.relayName, clientIds, users));
}

void Cluster::forgetSilentRelays(Clock::time_point now) {
  for (const std::string& name : relays_.silentSince(now - kRelaySilence)) {
    RemoteRelay& relay = *relays_.find(name);
    const std::size_t count = relay.clientIds.size();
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
      const auto [cell, fresh] = cells_.try_emplace(CubeGrid::keyOf(x, y, z));
      cell->second.neededAt = now;
      if (fresh) {
        cell->second.subject = cellSubject(x, y, z);
        link_.subscribe(cell->second.subject);
      }
    });
  }
  std::vector<std::uint64_t> letGo;
  for (const auto& [cube, cell] : cells_) {
    if (now - cell.neededAt > kCellLinger) letGo.push_back(cube);
  }
  for (const std::uint64_t cube : letGo) {
    link_.unsubscribe(cells_.at(cube).subject);
    cells_.erase(cube);
    for (auto& [name, relay] : relays_.all()) {
      for (auto& [clientId, pilot] : relay.pilots) {
        if (pilot.cube != cube) continue;
        relay_.remotePositionLost(pilot.key);
        pilot.cube.reset();
      }
    }
  }
}

std::string Cluster::statsText(double seconds) {
  const ClusterCounters& c = counters_;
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
  field("nats-oversize", c.droppedOversize - p.droppedOversize);
  field("nats-unknown-kind", c.droppedUnknownKind - p.droppedUnknownKind);
  field("nats-bad-name", c.droppedBadName - p.droppedBadName);
  field("nats-malformed", c.droppedMalformed - p.droppedMalformed);
  field("nats-own-name", c.droppedOwnName - p.droppedOwnName);
  field("nats-unknown-relay", c.droppedUnknownRelay - p.droppedUnknownRelay);
  field("nats-bad-values", c.droppedBadValues - p.droppedBadValues);
  field("nats-held-here", c.droppedHeldHere - p.droppedHeldHere);
  const std::uint64_t lost = link_.droppedMessages();
  field("nats-lost", lost - lostAtLastStats_);
  countersAtLastStats_ = c;
  lostAtLastStats_ = lost;
  return text;
}

}  // namespace skyweave::server
