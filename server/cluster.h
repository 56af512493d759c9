// One relay's part in a cluster of relays over NATS. It publishes what the relay tells it of its
// own pilots, sealed with the cluster's key (identities, positions on their cell's subject,
// departures, chat, and a heartbeat of the client numbers and users it holds), subscribes to the
// cells around its own pilots, and hands the relay the other relays' pilots, which it then shows as
// its own. A relay not heard for kRelaySilence has its pilots removed; a relay that loses NATS
// serves its own pilots alone and announces them again when NATS returns. Everything runs on the
// relay's event loop.
#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "cluster_hooks.h"
#include "cluster_messages.h"
#include "cluster_replay_guard.h"
#include "cluster_seal.h"
#include "cube_grid.h"
#include "event_log.h"
#include "nats_link.h"
#include "relay.h"
#include "remote_relays.h"
#include "server_options.h"

namespace skyweave::server {

struct ClusterCounters {
  std::uint64_t published = 0;
  std::uint64_t heard = 0;
  std::uint64_t unpublished = 0;          // not sent while NATS was away
  std::uint64_t droppedUntagged = 0;      // no seal: not from a relay of this cluster
  std::uint64_t droppedBadTag = 0;        // a seal the cluster key did not make
  std::uint64_t droppedReplayed = 0;      // a sealed message heard before
  std::uint64_t droppedStale = 0;         // sealed too far from this relay's clock
  std::uint64_t droppedOversize = 0;      // past the largest message of its kind
  std::uint64_t droppedUnknownKind = 0;   // no kind we know, or not on its subject
  std::uint64_t droppedBadName = 0;       // the sender's name is no relay name
  std::uint64_t droppedMalformed = 0;     // a field missing, extra or out of range
  std::uint64_t droppedOwnName = 0;       // from another relay that calls itself by our name
  std::uint64_t droppedUnknownRelay = 0;  // from a relay not heard of (no heartbeat)
  std::uint64_t droppedBadValues = 0;     // a position a client's report could not be either
  std::uint64_t droppedHeldHere = 0;      // a client number a local session or another relay holds
  std::uint64_t droppedOverCap = 0;       // more pilots than a relay may hold
  std::uint64_t droppedNotItsPilot = 0;   // a position or chat line of a pilot it does not hold
  std::uint64_t droppedChatCapped = 0;    // chat past its pilots' share
};

// The cluster as the relay's metrics show it: counts since the start.
struct ClusterFigures {
  bool natsUp = false;
  std::size_t relays = 0;
  std::size_t remotePilots = 0;
  std::size_t cells = 0;
  ClusterCounters counters;
  std::uint64_t lost = 0;  // messages the NATS client dropped before we read them
};

class Cluster final : public ClusterHooks {
 public:
  static constexpr std::chrono::seconds kHeartbeatInterval{1};
  // The most pilots (client numbers, users) one relay is believed to hold.
  static constexpr std::size_t kMaxPilotsPerRelay = 10000;
  // A relay not heard this long is gone, and its pilots with it.
  static constexpr std::chrono::seconds kRelaySilence{3};
  // A pilot that moved to another cell is published on the cell it left as well for this many
  // reports: relays that hear only that cell learn that it went out of their reach.
  static constexpr int kDepartureReports = 10;
  // A cell no local pilot has been near for this long is unsubscribed: a pilot on a cell's edge
  // does not make its relay subscribe and unsubscribe over and over.
  static constexpr std::chrono::seconds kCellLinger{10};
  // A relay is asked for its identities at most this often.
  static constexpr std::chrono::seconds kAskInterval{2};
  // Every live relay is heard within this of the first connection to NATS: until then this
  // relay is joining, and a message under its own name means that the name is taken.
  static constexpr std::chrono::seconds kJoinWindow = kRelaySilence;

  // nameTaken is called, with the reason, when another relay turns out to have this relay's
  // name while it joins; once it has joined, nothing it hears ends it.
  Cluster(asio::io_context& io, const ServerOptions& options, Relay& relay, EventLog& log,
          std::function<void(const std::string& reason)> nameTaken);

  // Starts joining (in the background while NATS does not answer); an error text when there is
  // no usable cluster key or the NATS options are refused outright, else empty.
  std::string start();
  // " cluster: nats=up relays=N ..." for the statistics line, with counts since the last call.
  std::string statsText(double seconds);
  ClusterFigures figures() const;

  // ClusterHooks
  void identityChanged(const Pilot& pilot) override;
  void pilotLeft(const Pilot& pilot) override;
  void positionRelayed(const Pilot& pilot, std::string_view values,
                       const SampleFields& sample) override;
  void chatRelayed(std::string_view text) override;
  std::optional<std::string> heldElsewhere(int clientId, std::string_view user) const override;
  std::size_t remotePilotCount() const override;

 private:
  void publish(std::string_view subject, std::string_view payload);
  void received(std::vector<NatsMessage>& batch);
  // The body of a message sealed by another relay holding the key and not heard before;
  // nothing (the drop counted) otherwise.
  std::optional<Unsealed> unseal(const NatsMessage& received, Clock::time_point now);
  void connectionChanged(bool up, const std::string& url);
  void dropped(std::uint64_t& counter, std::string_view subject, std::string_view why,
               std::string_view payload, Clock::time_point now);
  void handle(ClusterMessage& message, Clock::time_point now);
  void handleIdentity(const ClusterMessage& message, Clock::time_point now);
  void handlePosition(const ClusterMessage& message, Clock::time_point now);
  void handleHeartbeat(const ClusterMessage& message);
  void handleLeft(const ClusterMessage& message);
  void handleChat(RemoteRelay& relay, const ClusterMessage& message, Clock::time_point now);
  // The remote pilot's entry, made when new; null when a local session holds its number.
  RemotePilot* remotePilot(RemoteRelay& relay, const std::string& name, int clientId,
                           Clock::time_point now);
  void removePilot(RemoteRelay& relay, int clientId);
  void ask(RemoteRelay& relay, const std::string& target, Clock::time_point now);

  void beat();
  void publishHeartbeat();
  void announceAll();
  void forgetSilentRelays(Clock::time_point now);
  void refreshCells(Clock::time_point now);
  ClusterIdentity identityOf(const Pilot& pilot) const;

  const ServerOptions& options_;
  Relay& relay_;
  EventLog& log_;
  std::function<void(const std::string& reason)> nameTaken_;
  std::optional<Clock::time_point> joiningUntil_;  // from the first connection to NATS
  bool joined_ = false;
  std::optional<ClusterSeal> seal_;  // from start(), once the key is read
  ReplayGuard replayGuard_;
  NatsLink link_;
  asio::steady_timer beatTimer_;
  CubeGrid grid_;
  RemoteRelays relays_;
  // Subscribed cells by cube key, with when a local pilot was last near each.
  struct SubscribedCell {
    std::string subject;
    Clock::time_point neededAt;
  };
  std::unordered_map<std::uint64_t, SubscribedCell> cells_;
  // Local pilots: their logins, and the cells their positions go to.
  std::unordered_map<int, std::int64_t> loginMs_;
  struct PublishedCell {
    CubeGrid::Cube cube;
    std::optional<CubeGrid::Cube> left;  // the cell it left lately
    int departureReports = 0;            // still to be published on the cell it left
  };
  std::unordered_map<int, PublishedCell> publishedCells_;
  bool announceDue_ = false;  // a relay asked for our identities
  ClusterCounters counters_;
  ClusterCounters countersAtLastStats_;
  std::uint64_t lostAtLastStats_ = 0;
};

}  // namespace skyweave::server
