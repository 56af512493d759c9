// The relay: sessions, identities, chat, and the fan-out of position reports to the receivers
// that have the sender in one of their 19 slots. It is driven by calls from the network layer
// (connections, lines, datagram batches, a periodic tick) and answers through RelayOutput; it
// keeps no clock of its own, so every call says what time it is.
#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "accounts.h"
#include "event_log.h"
#include "pilot.h"
#include "relay_output.h"
#include "server_options.h"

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

struct RelayCounters {
  std::uint64_t datagramsIn = 0;
  std::uint64_t datagramsOut = 0;
  std::uint64_t droppedSpoofed = 0;     // not from the TCP peer's address and learnt port
  std::uint64_t droppedUnknown = 0;     // no logged-in client with that number
  std::uint64_t droppedMalformed = 0;   // not a position report
  std::uint64_t droppedRateCapped = 0;  // over the client's report rate
  std::uint64_t droppedSuperseded = 0;  // a newer report of the same client was in the batch
  std::uint64_t droppedStale = 0;       // waited too long to be worth relaying
  std::uint64_t shedFarSlots = 0;       // deliveries left out under overload
};

struct ReceivedDatagram {
  std::string_view bytes;
  asio::ip::udp::endpoint source;
  bool stale = false;  // waited so long that a newer report of its sender is surely queued
};

class Relay {
 public:
  Relay(const ServerOptions& options, std::optional<Accounts> accounts, RelayOutput& output,
        EventLog& log);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  void connected(ConnectionId connection, const asio::ip::tcp::endpoint& peer,
                 Clock::time_point now);
  // One line of the connection's stream, without its line feed.
  void lineReceived(ConnectionId connection, std::string_view line, Clock::time_point now);
  // The stream ended or the network layer dropped it; reason goes to the log.
  void connectionLost(ConnectionId connection, std::string_view reason, Clock::time_point now);
  // A batch of datagrams in arrival order. backlogged: more were waiting than one pass reads,
  // so far slots are thinned out.
  void datagramsReceived(std::span<const ReceivedDatagram> datagrams, bool backlogged,
                         Clock::time_point now);
  // Called about every slot interval: login and silence deadlines, out-of-sight positions of
  // emptied slots, and every receiver's choice of slots.
  void tick(Clock::time_point now);

  const RelayCounters& counters() const { return counters_; }
  int loggedInCount() const { return static_cast<int>(byClientId_.size()); }

 private:
  Pilot* find(ConnectionId connection);
  void handleLogin(Pilot& pilot, int clientId, std::string_view user, std::string_view digest);
  void refuse(Pilot& pilot, std::string_view reason);
  void endSession(Pilot& pilot, std::string_view reason);
  void forget(Pilot& pilot);
  void handleDatagram(Pilot& pilot, const ReceivedDatagram& datagram, bool viewOnly,
                      std::string_view values, bool backlogged, Clock::time_point now);
  void updateIdentity(Pilot& pilot, std::optional<std::string>& field, std::string value,
                      char recordType);
  void broadcastChat(const Pilot& sender, std::string_view text);
  void logLimited(const Pilot& pilot, std::string_view what, Clock::time_point now);

  // Slots (relay_slots.cpp).
  void chooseSlotsFor(Pilot& receiver, const std::unordered_map<std::string, Pilot*>& crewPilots,
                      Clock::time_point now);
  void enterSlot(Pilot& receiver, int slot, Pilot& occupant, Clock::time_point now);
  void leaveSlot(Pilot& receiver, int slot, Pilot& occupant);
  void sendOutOfSight(Pilot& receiver, int slot);
  void withdraw(Pilot& occupant);
  void stopReceiving(Pilot& receiver);

  const ServerOptions& options_;
  std::optional<Accounts> accounts_;
  RelayOutput& output_;
  EventLog& log_;
  std::unordered_map<ConnectionId, std::unique_ptr<Pilot>> pilots_;
  std::unordered_map<int, Pilot*> byClientId_;
  std::unordered_map<std::string, Pilot*> byUser_;  // with accounts only
  RelayCounters counters_;
  // Scratch space reused by every datagram.
  std::string recordBody_;
  std::vector<DatagramDestination> destinations_;
  struct BatchEntry {
    Pilot* pilot;  // null once a newer report of the same pilot came in the batch
    const ReceivedDatagram* datagram;
    bool viewOnly;
    std::string_view values;
  };
  std::vector<BatchEntry> batch_;
  std::unordered_map<Pilot*, std::size_t> newestInBatch_;
};

}  // namespace skyweave::server
