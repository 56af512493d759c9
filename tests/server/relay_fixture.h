// The relay driven directly, with a clock of its own and an output that records everything:
// pilot n connects from an address of its own (127.1.0.n) with TCP port 30000 + n, and reports
// from UDP port 40000 + n of it unless a test says otherwise. Its client number is n unless the
// test put another in clientIds_.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounts.h"
#include "event_log.h"
#include "relay.h"
#include "support/temporary_folder.h"
#include "wire/client_messages.h"
#include "wire/login_digest.h"
#include "wire/number_format.h"

namespace skyweave::server::testing {

struct Delivery {
  unsigned short port;  // the receiver's UDP port
  std::string datagram;
  std::string tail;  // the sample fields after it
};

class RecordingOutput final : public RelayOutput {
 public:
  void sendText(ConnectionId connection, std::string_view text) override {
    texts[connection] += text;
  }
  void sendDatagrams(std::string_view body,
                     std::span<const DatagramDestination> destinations) override {
    for (const DatagramDestination& destination : destinations) {
      deliveries.push_back({destination.endpoint->port(),
                            std::to_string(destination.slot) + std::string(body),
                            std::string(destination.tail)});
    }
  }
  std::optional<std::chrono::microseconds> leastRoundTrip(ConnectionId connection) const override {
    const auto found = roundTrips.find(connection);
    if (found == roundTrips.end()) return std::nullopt;
    return found->second;
  }
  bool textWaiting(ConnectionId connection) const override { return backedUp.contains(connection); }
  void closeConnection(ConnectionId connection) override { closed.insert(connection); }

  std::map<ConnectionId, std::string> texts;
  std::set<ConnectionId> backedUp;  // streams whose text has not gone out yet
  std::set<ConnectionId> closed;
  std::vector<Delivery> deliveries;
  std::map<ConnectionId, std::chrono::microseconds> roundTrips;  // what leastRoundTrip tells
};

// The forty-two values of a report: latitude in field 4, elevation (which tells reports apart)
// in field 6, and the given text in place of one field when a test wants a bad one.
inline std::string valuesOf(float latitude, float elevation, int badField = 0,
                            std::string_view badText = {}) {
  std::string values;
  for (int field = 1; field <= kPositionReportValues; ++field) {
    const std::string_view bar = field == 1 ? "" : "|";
    if (field == badField) {
      values.append(bar).append(badText);
    } else {
      appendFloat(values, bar, field == 4 ? latitude : field == 6 ? elevation : 0.0f);
    }
  }
  return values;
}

class RelayFixture : public ::testing::Test {
 protected:
  static asio::ip::address addressOf(int n) {
    return asio::ip::address_v4(0x7f010000u + static_cast<unsigned>(n));
  }
  static unsigned short udpPortOf(int n) { return static_cast<unsigned short>(40000 + n); }

  // The relay, with accounts when a test has given any (each user's password is "pw-" + user;
  // addPilot logs pilot n in as user "u<n>").
  Relay& relay() {
    if (!relay_) {
      std::optional<Accounts> accounts;
      if (!users_.empty()) {
        std::string lines;
        for (const std::string& user : users_) lines += user + ":pw-" + user + "\n";
        std::string error;
        accounts = Accounts::load(folder_.write("accounts", lines).string(), error);
      }
      relay_ = std::make_unique<Relay>(options_, std::move(accounts), output_, log_);
    }
    return *relay_;
  }
  void useAccounts(std::vector<std::string> users) { users_ = std::move(users); }

  void connect(ConnectionId id, const asio::ip::address& address, unsigned short port) {
    relay().connected(id, {address, port}, now_);
  }
  void connect(int n) { connect(n, addressOf(n), static_cast<unsigned short>(30000 + n)); }
  void line(ConnectionId id, const std::string& text) { relay().lineReceived(id, text, now_); }
  void login(ConnectionId id, int clientId, const std::string& user, const std::string& password) {
    line(id, std::to_string(clientId) + std::string(kLoginKeyword) + user + "|" +
                 loginDigest(clientId, user, password) + "|");
  }
  void identify(ConnectionId id, int clientId, const std::string& callsign = "P") {
    const std::string number = std::to_string(clientId);
    line(id, number + "|PLANE|Aircraft/a.acf");
    line(id, number + "|CALLSIGN|" + callsign + "|");
    line(id, number + "|CREWID|BLANK|0|");
  }
  void identify(int n, const std::string& callsign = "P") { identify(n, clientIdOf(n), callsign); }
  int clientIdOf(int n) const {
    const auto found = clientIds_.find(n);
    return found == clientIds_.end() ? n : found->second;
  }
  // Pilot n: connected, logged in, identified and reported at latitude.
  void addPilot(int n, float latitude, const std::string& callsign = "P") {
    connect(n);
    const std::string user = "u" + std::to_string(n);
    login(n, clientIdOf(n), user, "pw-" + user);
    identify(n, clientIdOf(n), callsign);
    report(n, latitude, 0.0f);
    latitudes_[n] = latitude;
  }
  void report(int n, float latitude, float elevation) {
    datagram(std::to_string(clientIdOf(n)) + std::string(kPositionKeyword) + "|" +
                 valuesOf(latitude, elevation),
             addressOf(n), udpPortOf(n));
  }
  void datagram(const std::string& bytes, const asio::ip::address& address, unsigned short port,
                bool stale = false) {
    const ReceivedDatagram received{bytes, {address, port}, stale};
    relay().datagramsReceived({&received, 1}, false, now_);
  }
  // One batch of reports (pilot, elevation), each pilot at its own latitude.
  void batch(const std::vector<std::pair<int, float>>& reports, bool backlogged,
             bool stale = false) {
    std::vector<std::string> texts;
    for (const auto& [n, elevation] : reports) {
      texts.push_back(std::to_string(clientIdOf(n)) + std::string(kPositionKeyword) + "|" +
                      valuesOf(latitudes_[n], elevation));
    }
    std::vector<ReceivedDatagram> datagrams;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      datagrams.push_back(
          {texts[i], {addressOf(reports[i].first), udpPortOf(reports[i].first)}, stale});
    }
    relay().datagramsReceived(datagrams, backlogged, now_);
  }
  void advance(std::chrono::milliseconds by) {
    now_ += by;
    relay().tick(now_);
  }
  std::vector<std::string> deliveredTo(unsigned short port) const {
    std::vector<std::string> found;
    for (const Delivery& delivery : output_.deliveries) {
      if (delivery.port == port) found.push_back(delivery.datagram);
    }
    return found;
  }
  std::vector<std::string> deliveredTo(int n) const { return deliveredTo(udpPortOf(n)); }
  const std::string& textTo(ConnectionId id) { return output_.texts[id]; }
  bool closed(ConnectionId id) const { return output_.closed.contains(id); }

  ServerOptions options_;
  std::map<int, int> clientIds_;  // pilot n's client number, when not n
  RecordingOutput output_;
  Clock::time_point now_{};
  std::map<int, float> latitudes_;

 private:
  skyweave::testing::TemporaryFolder folder_;
  std::vector<std::string> users_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> logFile_{std::fopen("/dev/null", "w"),
                                                           &std::fclose};
  EventLog log_{logFile_.get()};
  std::unique_ptr<Relay> relay_;
};

}  // namespace skyweave::server::testing
