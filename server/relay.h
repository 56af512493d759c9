// The relay: sessions, identities, chat, and the fan-out of position reports to the receivers
// that have the sender in one of their 19 slots. It is driven by calls from the network layer
// (connections, lines, datagram batches, a periodic tick) and answers through RelayOutput; it
// keeps no clock of its own, so every call says what time it is.
#pragma once

#include <array>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "accounts.h"
#include "cluster_hooks.h"
#include "cluster_messages.h"
#include "event_log.h"
#include "peer_addresses.h"
#include "pilot.h"
#include "position_check.h"
#include "relay_output.h"
#include "server_options.h"
#include "spatial_index.h"
#include "wire/sample_fields.h"

namespace skyweave::server {

// How long after a pilot's identity records the receiver gets its positions: a plug-in reads
// its datagrams before its stream in each pass, and must know a slot's crew before the slot's
// first position (a crew member flies its own aircraft from its pilot's slot).
inline constexpr std::chrono::milliseconds kSlotEntryGrace{250};
// Under overload, slots beyond the nearest this many get every second report only.
inline constexpr int kNearSlots = 9;
// Where a pilot who leaves a receiver's slot is put: at the antipode of the receiver, in
// another one-degree cell whatever the receiver's, and far below the ground; the local
// coordinates are as far away, for a receiver that takes them as they are.
inline constexpr float kOutOfSightElevationMeters = -1.0e6f;
inline constexpr float kOutOfSightLocalMeters = 1.0e7f;
// A client's reports come from the UDP port it reported from first. Once that port has been
// silent this long, a report from another port of the same address moves the session there (a
// NAT that mapped the client anew, or a datagram from another program that came first).
inline constexpr std::chrono::seconds kUdpPortSilence{1};
// On an open server, a login of a client number held by a session whose stream has said nothing
// for this long, from that session's address, takes it over: the plug-in whose link died and
// that logs in again (its reports alone do not show that the old stream still lives).
inline constexpr std::chrono::seconds kStreamSilenceBeforeTakeOver{10};
// The highest client number taken: every non-negative 32-bit number. Our plug-in draws 0 to
// 32767, but others draw theirs with their runtime's rand(), which reaches 2^31-1 on most
// systems.
inline constexpr int kMaxClientId = std::numeric_limits<std::int32_t>::max();
// Receivers choose their slots once per slot interval, at one of this many phases of it.
inline constexpr int kChoicePhases = 20;
// A tick makes twice its share of the receivers' choices at most, but at least this many.
inline constexpr std::size_t kLeastChoicesPerTick = 20;
// A client told that its chat line was not relayed hears it again after this at the earliest.
inline constexpr std::chrono::seconds kChatNoticeInterval{10};
// Pilots of the other relays of a cluster have keys from here on; connections count from 1.
inline constexpr PilotKey kFirstRemoteKey = PilotKey{1} << 62;
// A link's one-way delay is asked of the network layer again after this.
inline constexpr std::chrono::seconds kOneWayRefresh{1};
// The most a sample's age says: older samples are of no use to anyone.
inline constexpr std::chrono::milliseconds kLongestSampleAge{60'000};

enum class Refusal {
  ServerFull,     // the server holds its most connections
  AddressFull,    // the client's address holds its most connections
  NotALogin,      // the first line is not a login
  NoLoginInTime,  // no line came within the login time-out
  ClientNumber,   // held by another live session
  BadLogin,       // unknown user or wrong password digest
  LoginsBarred,   // too many failed logins from the address lately
};
inline constexpr int kRefusalKinds = 7;

struct RelayCounters {
  std::uint64_t datagramsIn = 0;
  std::uint64_t datagramsOut = 0;
  std::uint64_t droppedSpoofed = 0;     // not from the address of the client's TCP peer
  std::uint64_t droppedWrongPort = 0;   // from another port of it while the known one reports
  std::uint64_t droppedUnknown = 0;     // no logged-in client with that number
  std::uint64_t droppedMalformed = 0;   // not a position report of forty values or more
  std::uint64_t droppedBadValues = 0;   // a forwarded value that is no finite number
  std::uint64_t droppedOversize = 0;    // its record would not fit a receiver's datagram
  std::uint64_t droppedRateCapped = 0;  // over the client's report rate
  std::uint64_t droppedSuperseded = 0;  // a newer report of the same client was in the batch
  std::uint64_t droppedStale = 0;       // waited too long to be worth relaying
  std::uint64_t droppedOutOfOrder = 0;  // older than the last relayed by its sender's stamps,
                                        // or the same report again
  std::uint64_t shedFarSlots = 0;       // deliveries left out under overload
  std::uint64_t udpPortChanges = 0;     // sessions moved to another UDP port of their address
  std::uint64_t linesCapped = 0;        // TCP lines over a client's line rate
  std::uint64_t chatCapped = 0;         // chat lines over the server's or an address's budget
  std::array<std::uint64_t, kRefusalKinds> refused{};
  std::uint64_t endedSilent = 0;  // sessions closed for silence
  std::uint64_t takenOver = 0;    // sessions replaced by a new login of their user
};

class Relay {
 public:
  Relay(const ServerOptions& options, std::optional<Accounts> accounts, RelayOutput& output,
        EventLog& log);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // A new connection; refused at once (with a line saying why) when the server or the peer's
  // address holds its most connections.
  void connected(ConnectionId connection, const asio::ip::tcp::endpoint& peer,
                 Clock::time_point now);
  // One line of the connection's stream, without its line feed.
  void lineReceived(ConnectionId connection, std::string_view line, Clock::time_point now);
  // How long the network layer should leave the connection's stream unread: the client spent its
  // line budget, and whatever it sends meanwhile can wait in its own buffers.
  Clock::duration readPause(ConnectionId connection, Clock::time_point now);
  // The stream ended or the network layer dropped it; reason goes to the log.
  void connectionLost(ConnectionId connection, std::string_view reason, Clock::time_point now);
  // A batch of datagrams in arrival order. backlogged: more were waiting than one pass reads,
  // so far slots are thinned out.
  void datagramsReceived(std::span<const ReceivedDatagram> datagrams, bool backlogged,
                         Clock::time_point now);
  // Called many times per slot interval: login and silence deadlines, out-of-sight positions of
  // emptied slots, the first choice of slots of new receivers, and the choices that are due.
  void tick(Clock::time_point now);

  // Cluster (relay_remote.cpp). A relay in a cluster tells it of its own pilots, and shows the
  // pilots of the other relays, each under a key of its own, exactly as its own: they take
  // slots by the same rules, but never receive.
  void joinCluster(ClusterHooks* cluster) { cluster_ = cluster; }
  PilotKey addRemotePilot(std::string_view relay, int clientId, Clock::time_point now);
  void setRemoteIdentity(PilotKey key, const ClusterIdentity& identity);
  // Relays the values as a client's report, checked as one: the place they give, or nothing
  // when they are no position (counted as a client's would be).
  // Values that carry sample fields after their fortieth "|" keep the sequence and the age they
  // had when the other relay sent them.
  std::optional<LatLon> remotePosition(PilotKey key, std::string_view values,
                                       Clock::time_point now);
  // The pilot's positions no longer come here (this relay let its cell go): it leaves every
  // slot until they come again.
  void remotePositionLost(PilotKey key);
  void removeRemotePilot(PilotKey key);
  // A chat record's text from another relay; false when the cluster's chat is far over this
  // relay's budget, which counts every relay's chat.
  bool remoteChat(std::string_view text, Clock::time_point now);
  // Logged-in local pilots by client number.
  const std::unordered_map<int, Pilot*>& localPilots() const { return byClientId_; }

  const RelayCounters& counters() const { return counters_; }
  int loggedInCount() const { return static_cast<int>(byClientId_.size()); }
  int connectionCount() const { return static_cast<int>(pilots_.size()); }

 private:
  // A local connection's pilot, or (by a key from kFirstRemoteKey on) a remote one.
  Pilot* find(PilotKey key);
  void logLimited(const Pilot& pilot, std::string_view what, Clock::time_point now);

  // Sessions (relay_sessions.cpp).
  void handleLogin(Pilot& pilot, int clientId, std::string_view user, std::string_view digest,
                   Clock::time_point now);
  void refuse(Pilot& pilot, Refusal kind, std::string_view reason, Clock::time_point now,
              std::string_view toClient = {});
  bool takesOver(const Pilot& newcomer, const Pilot& holder, Clock::time_point now) const;
  void takeOver(Pilot& previous, const Pilot& successor, Clock::time_point now);
  void endSession(Pilot& pilot, std::string_view reason, Clock::time_point now);
  void forget(Pilot& pilot, Clock::time_point now);
  void expireSessions(Clock::time_point now);

  // Lines, identity and chat.
  void logCappedLines(Pilot& pilot, Clock::time_point now);
  bool updateIdentity(Pilot& pilot, std::optional<std::string>& field, std::string value,
                      char recordType);
  void announce(const Pilot& pilot);
  void relayChat(Pilot& sender, std::string_view text, Clock::time_point now);

  // Positions (relay_positions.cpp).
  bool fromClientsPort(Pilot& pilot, const asio::ip::udp::endpoint& source, Clock::time_point now);
  bool reportRelayable(Pilot& pilot, const CheckedPosition& checked, std::string_view datagram,
                       Clock::time_point now);
  // How a report came: from its client (its wait before it was read), or from another relay
  // with the sample fields it had there.
  struct ReportArrival {
    bool viewOnly = false;
    bool stale = false;
    Clock::duration waited{};
    std::optional<SampleFields> carried;
  };
  void handleReport(Pilot& pilot, const CheckedPosition& checked, const ReportArrival& arrival,
                    bool backlogged, Clock::time_point now);
  std::chrono::milliseconds oneWayDelay(Pilot& pilot, Clock::time_point now);

  // Slots (relay_slots.cpp).
  void refreshPlaces();
  void makeDueChoices(Clock::time_point now);
  void chooseSlotsFor(Pilot& receiver, Clock::time_point now);
  void enterSlot(Pilot& receiver, int slot, Pilot& occupant, Clock::time_point now);
  void leaveSlot(Pilot& receiver, int slot, Pilot& occupant);
  void sendOutOfSight(Pilot& receiver, std::span<const int> slots);
  void sendDueOutOfSightPositions();
  void withdraw(Pilot& occupant);
  void stopReceiving(Pilot& receiver);
  void emptyTable(Pilot& receiver);

  const ServerOptions& options_;
  std::optional<Accounts> accounts_;
  RelayOutput& output_;
  EventLog& log_;
  std::unordered_map<ConnectionId, std::unique_ptr<Pilot>> pilots_;
  std::unordered_map<PilotKey, std::unique_ptr<Pilot>> remotePilots_;
  PilotKey lastRemoteKey_ = kFirstRemoteKey;
  ClusterHooks* cluster_ = nullptr;
  std::unordered_map<int, Pilot*> byClientId_;
  std::unordered_map<std::string, Pilot*> byUser_;  // with accounts only
  PeerAddresses addresses_;
  TokenBucket chatDeliveries_;  // the whole server's chat budget, in records delivered
  RelayCounters counters_;

  // Slot choice: relayable pilots by place, each crew's pilot, the receivers' next choices (a
  // heap, soonest first), and the emptied slots whose out-of-sight position is due.
  SpatialIndex<Pilot*> places_;
  std::unordered_map<std::string, Pilot*> crewPilots_;  // the earliest login flying each crew
  struct ScheduledChoice {
    ConnectionId receiver;
    Clock::time_point due;
  };
  std::vector<ScheduledChoice> choices_;
  std::deque<ConnectionId> newReceivers_;  // with a position, yet to choose, oldest first
  struct EmptiedSlot {
    ConnectionId receiver;
    int slot;
  };
  std::vector<EmptiedSlot> emptiedSlots_;

  // Scratch space reused by every datagram and every choice.
  std::string recordBody_;
  std::vector<DatagramDestination> destinations_;
  std::vector<std::string> tails_;  // each destination's sample fields
  struct BatchEntry {
    Pilot* pilot;  // null once a newer report of the same pilot came in the batch
    CheckedPosition checked;
    ReportArrival arrival;
  };
  std::vector<BatchEntry> batch_;
  std::unordered_map<Pilot*, std::size_t> newestInBatch_;
  struct Nearby {
    double chordSquared;
    Pilot* pilot;
  };
  std::vector<Nearby> nearby_;
};

}  // namespace skyweave::server
