// Everything the relay knows about one connection: its login, the identity its client
// announced, its position, the slots it sees (as a receiver) and the receivers that see it (as
// an occupant).
#pragma once

#include <array>
#include <asio/ip/address.hpp>
#include <asio/ip/udp.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geo.h"
#include "relay_output.h"
#include "report_order.h"
#include "slot_choice.h"
#include "token_bucket.h"
#include "wire/vocabulary.h"

namespace skyweave::server {

// A record payload for an identity value: kBlank stands for an empty one.
inline std::string_view relayedValue(const std::string& value) {
  return value.empty() ? kBlank : std::string_view(value);
}

// A callsign record's payload. A pilot who calls itself kBlank is sent with a trailing blank,
// which a receiver shows unchanged, instead of the word that would empty the slot's callsign.
inline std::string relayedCallsign(const std::string& callsign) {
  return callsign == kBlank ? callsign + " " : std::string(relayedValue(callsign));
}

struct Pilot;

// A receiver that shows this pilot in one of its slots.
struct Watcher {
  Pilot* receiver;
  int slot;
};

struct ReceiverSlot {
  Clock::time_point positionsFrom;  // positions start once the identity records are in
  bool far = false;                 // among the farther half: first to be thinned out
  bool leaving = false;             // emptied; its out-of-sight position is still due
};

struct Pilot {
  Pilot(ConnectionId id, asio::ip::address peerAddress, std::string peerText, Clock::time_point now,
        double linesPerSecond, double reportsPerSecond)
      : id(id),
        peerAddress(std::move(peerAddress)),
        peerText(std::move(peerText)),
        acceptedAt(now),
        lastHeardAt(now),
        streamHeardAt(now),
        lines(linesPerSecond, 2 * linesPerSecond, now),
        reports(reportsPerSecond, 2 * reportsPerSecond, now) {}

  ConnectionId id;
  asio::ip::address peerAddress;
  std::string peerText;  // "address:port" of the TCP peer, for the log
  Clock::time_point acceptedAt;
  Clock::time_point lastHeardAt;    // a line or a report
  Clock::time_point streamHeardAt;  // a line only
  TokenBucket lines;
  TokenBucket reports;

  bool remote = false;  // another relay's pilot: shown, never a receiver, no connection here
  bool loggedIn = false;
  int clientId = -1;
  std::string user;

  // Identity as announced (the model path already in its relayed form).
  std::optional<std::string> model;
  std::optional<std::string> callsign;
  std::optional<std::string> crew;  // kBlank or empty: no crew
  int seat = 0;
  bool observer = false;  // view-only: receives, is never shown

  std::optional<asio::ip::udp::endpoint> udpEndpoint;  // learnt from its datagrams
  Clock::time_point udpHeardAt;                        // the last datagram from udpEndpoint
  bool hasPosition = false;
  LatLon latLon{0, 0};  // from the last relayable report
  UnitVector where;     // of latLon, refreshed before slots are chosen
  bool moved = false;   // latLon is newer than where
  unsigned reportsRelayed = 0;

  // The sample fields of its reports (relay_positions.cpp): their sequence, the order of its
  // reports by its own stamps, and the one-way delay of its link, asked of the network layer at
  // most every kOneWayRefresh.
  std::uint32_t sequence = 0;  // of the last report relayed
  ReportOrder order;
  std::chrono::milliseconds oneWay{0};
  std::optional<Clock::time_point> oneWayAskedAt;

  std::uint64_t linesCappedUnlogged = 0;  // lines over the rate since the last log line of them
  Clock::time_point lineCapLoggedAt{};
  std::optional<Clock::time_point> chatNoticeAt;  // last told that its chat was not relayed

  SlotOccupants slots{};  // as a receiver
  std::array<ReceiverSlot, kSlotCount> slotState{};
  std::vector<Watcher> watchers;  // as an occupant

  std::string label() const { return "client " + std::to_string(clientId) + " (" + peerText + ")"; }
  // Shown as an aircraft to others: flies its own aircraft (the pilot's seat, or a seat the
  // plug-in does not take for a crew seat) and its identity is complete.
  bool relayable() const {
    return loggedIn && !observer && hasPosition && model && callsign && crew && seat <= kPilotSeat;
  }
  bool namedCrew() const { return crew && !crew->empty() && *crew != kBlank; }
  // A crew member flies its own aircraft from its pilot's records.
  bool crewMember() const { return crew && seat > kPilotSeat; }
};

}  // namespace skyweave::server
