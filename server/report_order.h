// Whether a sender's position report is clearly older than the last one relayed for it, judged by
// the sender's own time stamps: milliseconds of its uptime, a 32-bit count that wraps, sent in
// single precision, so on a machine up for a week they step by 64 ms and two reports may carry
// the same stamp. They are no clock to lean on: they only tell a report that came reordered or
// twice on the way in from one that is new. Pure: the relay feeds it each report it would relay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace skyweave::server {

// Older than this, a report is no reordered one but a sender whose count started again.
inline constexpr std::uint32_t kReorderWindowMs = 10'000;
// After this many reports in a row judged older, the sender has started again (a count that
// started again close behind the last stamp): the next is taken as new.
inline constexpr int kMostOlderInARow = 16;

enum class ReportAge { New, Older, Repeated };

class ReportOrder {
 public:
  // stampMs: the report's first time stamp as sent; contentHash: a hash of its forwarded values.
  // New reports become the last; Older ones (behind the last by more than the stamp's rounding
  // step, within kReorderWindowMs) are to be dropped; Repeated (the same stamp and values) is no
  // new sample.
  ReportAge judge(double stampMs, std::size_t contentHash);

 private:
  std::optional<std::uint32_t> lastStampMs_;
  std::size_t lastHash_ = 0;
  int olderInARow_ = 0;
};

}  // namespace skyweave::server
