// Position reports at 33 Hz from a set of clients, and what a sample of them receives: the
// deliveries of reports sent inside a measuring window, their latency, and the longest silence
// of any one of a receiver's slots.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "load_clients.h"

namespace skyweave::bench {

inline constexpr double kReportsPerSecond = 33.0;

struct Receipts {
  long long reportsSent = 0;  // by the senders, inside the window
  long long deliveries = 0;   // to the sample, of reports sent inside the window
  std::vector<long long> latenciesMicros;
  long long longestGapMicros = 0;
  long long unusable = 0;  // datagrams a plug-in could not use: values that are no finite numbers
};

class PositionTraffic {
 public:
  // Starts sending every sender's report once per period, to the relay it logged in to.
  PositionTraffic(std::vector<Client> senders, std::vector<Client> sample);
  ~PositionTraffic();
  PositionTraffic(const PositionTraffic&) = delete;
  PositionTraffic& operator=(const PositionTraffic&) = delete;

  // Starts reading the sample's sockets, datagrams and streams.
  void startReceiving();
  // The window: reports sent from now on count, until closeWindow.
  void openWindow();
  void closeWindow();
  // Stops both threads (after letting deliveries in flight arrive) and returns the counts.
  Receipts finish();

 private:
  void sendReports();
  void receiveReports();
  bool inWindow(long long sentMicros) const {
    return sentMicros >= windowStart_ && sentMicros < windowEnd_;
  }

  std::vector<Client> senders_;
  std::vector<Client> sample_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> windowStart_;
  std::atomic<long long> windowEnd_;
  std::atomic<long long> reportsSent_{0};
  Receipts receipts_;
  std::thread sender_;
  std::thread receiver_;
};

double percentile(std::vector<long long>& values, double fraction);

}  // namespace skyweave::bench
