#include "position_traffic.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>

#include "support/socket_address.h"
#include "wire/number_format.h"
#include "wire/server_records.h"

namespace skyweave::bench {

namespace {
using Clock = std::chrono::steady_clock;
constexpr long long kNever = std::numeric_limits<long long>::max();
// As a plug-in reads a position record: forty fields, each a finite number, and no line end or
// zero byte on the way.
bool usableRecord(std::string_view record) {
  if (record.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return false;
  }
  const std::optional<DatagramHead> head = parseDatagramHead(record);
  if (!head) return false;
  const PositionFields fields = parsePositionFields(head->rest);
  return std::all_of(fields.groupMatched.begin(), fields.groupMatched.end(),
                     [](bool matched) { return matched; }) &&
         std::all_of(fields.text.begin(), fields.text.end(),
                     [](std::string_view text) { return std::isfinite(parseFloat(text)); });
}

}  // namespace

PositionTraffic::PositionTraffic(std::vector<Client> senders, std::vector<Client> sample)
    : senders_(std::move(senders)),
      sample_(std::move(sample)),
      windowStart_(kNever),
      windowEnd_(kNever) {
  sender_ = std::thread([this] { sendReports(); });
}

void PositionTraffic::startReceiving() {
  if (!sample_.empty()) receiver_ = std::thread([this] { receiveReports(); });
}

PositionTraffic::~PositionTraffic() {
  stop_ = true;
  if (sender_.joinable()) sender_.join();
  if (receiver_.joinable()) receiver_.join();
}

void PositionTraffic::openWindow() {
  windowEnd_ = kNever;
  windowStart_ = nowMicros();
}

void PositionTraffic::closeWindow() { windowEnd_ = nowMicros(); }

Receipts PositionTraffic::finish() {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // deliveries in flight
  stop_ = true;
  sender_.join();
  if (receiver_.joinable()) receiver_.join();
  receipts_.reportsSent = reportsSent_;
  return receipts_;
}

// Each period's reports are spread over it in slices, as pilots who are not in step send them,
// instead of leaving in one burst that a server would take for a backlog. A sender that falls
// behind sends again at once, never a burst to catch up.
void PositionTraffic::sendReports() {
  constexpr int kSlices = 30;
  std::vector<sockaddr_in> relays;
  for (const Client& sender : senders_) {
    relays.push_back(skyweave::testing::loopbackAddress(sender.port));
  }
  const auto slice = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / kReportsPerSecond / kSlices));
  auto next = Clock::now();
  while (!stop_) {
    long long inside = 0;
    for (int part = 0; part < kSlices && !stop_; ++part) {
      const std::size_t first = senders_.size() * part / kSlices;
      const std::size_t last = senders_.size() * (part + 1) / kSlices;
      for (std::size_t i = first; i < last; ++i) {
        const long long sentAt = nowMicros();
        const std::string report = reportOf(senders_[i], sentAt);
        sendto(senders_[i].udp, report.data(), report.size(), 0,
               reinterpret_cast<const sockaddr*>(&relays[i]), sizeof relays[i]);
        if (inWindow(sentAt)) ++inside;
      }
      next += slice;
      const auto now = Clock::now();
      if (next > now) {
        std::this_thread::sleep_until(next);
      } else {
        next = now;
      }
    }
    reportsSent_ += inside;
  }
}

// The sample's sockets are swept every kSweepInterval rather than waited on: on loopback, a
// waiting reader makes the server pay for waking it with every datagram, which no receiver on
// another machine costs it. Latencies read up to one interval long.
void PositionTraffic::receiveReports() {
  constexpr auto kSweepInterval = std::chrono::milliseconds(1);
  constexpr int kBatch = 64;
  std::vector<std::array<char, 1500>> buffers(kBatch);
  std::vector<iovec> vectors(kBatch);
  std::vector<mmsghdr> headers(kBatch);
  // The last delivery to each receiver's slot, for the gaps between deliveries.
  std::map<std::pair<std::size_t, int>, long long> lastDelivery;
  auto drainedAt = Clock::now();
  while (!stop_) {
    // The sample reads its streams too, as a plug-in does, so it never lags behind its text.
    if (Clock::now() - drainedAt > std::chrono::milliseconds(30)) {
      for (const Client& client : sample_) drainStream(client.tcp);
      drainedAt = Clock::now();
    }
    for (std::size_t receiver = 0; receiver < sample_.size(); ++receiver) {
      for (;;) {
        for (int i = 0; i < kBatch; ++i) {
          vectors[i] = {buffers[i].data(), buffers[i].size()};
          headers[i] = {};
          headers[i].msg_hdr.msg_iov = &vectors[i];
          headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int count =
            recvmmsg(sample_[receiver].udp, headers.data(), kBatch, MSG_DONTWAIT, nullptr);
        if (count <= 0) break;
        const long long receivedAt = nowMicros();
        for (int i = 0; i < count; ++i) {
          const std::string_view record(buffers[i].data(), headers[i].msg_len);
          const long long sent = sentMicrosOf(record);
          if (!inWindow(sent)) {
            // Not an honest pilot's report of the window: junk, if anything.
            if (!usableRecord(record)) ++receipts_.unusable;
            continue;
          }
          ++receipts_.deliveries;
          receipts_.latenciesMicros.push_back(receivedAt - sent);
          const int slot = std::atoi(std::string(record.substr(0, record.find('|'))).c_str());
          // The first delivery of a slot counts from the window's start.
          auto [last, first] = lastDelivery.try_emplace({receiver, slot}, windowStart_.load());
          receipts_.longestGapMicros =
              std::max(receipts_.longestGapMicros, receivedAt - last->second);
          last->second = receivedAt;
        }
      }
    }
    std::this_thread::sleep_for(kSweepInterval);
  }
  // A slot that fell silent before the window's end.
  for (const auto& [slot, last] : lastDelivery) {
    if (windowEnd_ != kNever) {
      receipts_.longestGapMicros = std::max(receipts_.longestGapMicros, windowEnd_ - last);
    }
  }
}

double percentile(std::vector<long long>& values, double fraction) {
  if (values.empty()) return 0;
  const std::size_t at =
      std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()));
  std::nth_element(values.begin(), values.begin() + at, values.end());
  return static_cast<double>(values[at]);
}

}  // namespace skyweave::bench
