// The relay driven directly, with a clock of its own: what it does under overload and when a
// slot's positions begin.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "event_log.h"
#include "link/client_messages.h"
#include "link/number_format.h"
#include "relay.h"

namespace skyweave::server {
namespace {

struct Delivery {
  unsigned short port;  // the receiver's UDP port
  std::string datagram;
};

class RecordingOutput final : public RelayOutput {
 public:
  void sendText(ConnectionId, std::string_view) override {}
  void sendDatagrams(std::string_view body,
                     std::span<const DatagramDestination> destinations) override {
    for (const DatagramDestination& destination : destinations) {
      deliveries.push_back(
          {destination.endpoint->port(), std::to_string(destination.slot) + std::string(body)});
    }
  }
  void closeConnection(ConnectionId) override {}
  std::vector<Delivery> deliveries;
};

// A report whose elevation tells reports apart.
std::string reportOf(int clientId, float latitude, float elevation) {
  std::string values;
  for (int field = 1; field <= kPositionReportValues; ++field) {
    appendFloat(values, "|", field == 4 ? latitude : field == 6 ? elevation : 0.0f);
  }
  return std::to_string(clientId) + std::string(kPositionKeyword) + values;
}

class RelayUnderLoad : public ::testing::Test {
 protected:
  RelayUnderLoad() : relay_(options_, {}, output_, log_) {}

  // Pilot n (client number n, UDP port 40000 + n) at latitude: logged in, identified, reported.
  void addPilot(int n, float latitude) {
    const auto address = asio::ip::make_address("127.0.0.1");
    relay_.connected(n, {address, static_cast<unsigned short>(30000 + n)}, now_);
    for (const std::string& line :
         {std::to_string(n) + "|Opening Connection|u|0123456789abcdef0123456789abcdef|",
          std::to_string(n) + "|PLANE|Aircraft/a.acf", std::to_string(n) + "|CALLSIGN|P|",
          std::to_string(n) + "|CREWID|BLANK|0|"}) {
      relay_.lineReceived(n, line, now_);
    }
    report(n, latitude, 0.0f);
    latitudes_[n] = latitude;
  }
  void report(int n, float latitude, float elevation, bool backlogged = false) {
    batch({{n, elevation}}, backlogged, latitude);
  }
  // One batch of reports (pilot, elevation), each pilot at its own latitude.
  void batch(const std::vector<std::pair<int, float>>& reports, bool backlogged,
             float latitudeOverride = -1, bool stale = false) {
    std::vector<std::string> texts;
    std::vector<ReceivedDatagram> datagrams;
    for (const auto& [n, elevation] : reports) {
      texts.push_back(reportOf(n, latitudeOverride >= 0 ? latitudeOverride : latitudes_[n],
                               elevation));
    }
    for (std::size_t i = 0; i < reports.size(); ++i) {
      datagrams.push_back({texts[i],
                           {asio::ip::make_address("127.0.0.1"),
                            static_cast<unsigned short>(40000 + reports[i].first)},
                           stale});
    }
    relay_.datagramsReceived(datagrams, backlogged, now_);
  }
  void advance(std::chrono::milliseconds by) {
    now_ += by;
    relay_.tick(now_);
  }
  std::vector<std::string> deliveredTo(int n) const {
    std::vector<std::string> found;
    for (const Delivery& delivery : output_.deliveries) {
      if (delivery.port == 40000 + n) found.push_back(delivery.datagram);
    }
    return found;
  }
  ServerOptions options_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> logFile_{std::fopen("/dev/null", "w"),
                                                          &std::fclose};
  RecordingOutput output_;
  EventLog log_{logFile_.get()};
  Relay relay_;
  Clock::time_point now_{};
  std::map<int, float> latitudes_;
};

TEST_F(RelayUnderLoad, PositionsBeginOnlyOnceTheSlotsIdentityIsIn) {
  addPilot(1, 47.0f);
  addPilot(2, 47.1f);
  advance(std::chrono::milliseconds(1));  // both take a slot on each other
  report(2, 47.1f, 111.0f);
  EXPECT_TRUE(deliveredTo(1).empty()) << "still within the entry grace";
  advance(kSlotEntryGrace);
  report(2, 47.1f, 222.0f);
  ASSERT_EQ(deliveredTo(1).size(), 1u);
  EXPECT_NE(deliveredTo(1)[0].find("|222|"), std::string::npos) << deliveredTo(1)[0];
}

TEST_F(RelayUnderLoad, OnlyTheNewestReportOfAPilotInABatchIsRelayed) {
  addPilot(1, 47.0f);
  addPilot(2, 47.1f);
  advance(std::chrono::milliseconds(1));
  advance(kSlotEntryGrace);
  batch({{2, 1.0f}, {2, 2.0f}, {2, 3.0f}}, false);
  ASSERT_EQ(deliveredTo(1).size(), 1u);
  EXPECT_NE(deliveredTo(1)[0].find("|3|"), std::string::npos) << deliveredTo(1)[0];
  EXPECT_EQ(relay_.counters().droppedSuperseded, 2u);

  batch({{2, 4.0f}}, false, 47.1f, /*stale=*/true);
  EXPECT_EQ(deliveredTo(1).size(), 1u) << "a report that waited too long is not relayed";
}

TEST_F(RelayUnderLoad, BackloggedFarSlotsGetEverySecondReport) {
  addPilot(1, 10.0f);  // the receiver
  for (int n = 2; n <= 20; ++n) addPilot(n, 10.0f + 0.01f * static_cast<float>(n));
  advance(std::chrono::milliseconds(1));
  advance(kSlotEntryGrace);
  const int rounds = 4;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::pair<int, float>> reports;
    for (int n = 2; n <= 20; ++n) reports.push_back({n, static_cast<float>(round)});
    batch(reports, true);
  }
  const int near = kNearSlots, far = 19 - kNearSlots;
  EXPECT_EQ(deliveredTo(1).size(), std::size_t(near * rounds + far * rounds / 2));
}

}  // namespace
}  // namespace skyweave::server
