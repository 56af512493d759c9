#include "report_order.h"

#include <cmath>
#include <limits>

namespace skyweave::server {
namespace {

constexpr double kCountRange = 4294967296.0;  // 2^32 ms

// The stamp as a count modulo 2^32 (a value rounded up to 2^32 is a count that wrapped).
std::uint32_t countOf(double stampMs) {
  const double wrapped = std::fmod(std::fabs(stampMs), kCountRange);
  return static_cast<std::uint32_t>(wrapped);
}

// The distance between neighbouring single-precision values around the stamp: two reports
// within it may carry the same stamp, or their stamps may cross.
std::uint32_t roundingStepMs(double stampMs) {
  const float value = static_cast<float>(std::fabs(stampMs));
  const float next = std::nextafter(value, std::numeric_limits<float>::infinity());
  return static_cast<std::uint32_t>(std::ceil(static_cast<double>(next) - value));
}

}  // namespace

ReportAge ReportOrder::judge(double stampMs, std::size_t contentHash) {
  const std::uint32_t count = countOf(stampMs);
  if (lastStampMs_) {
    if (count == *lastStampMs_ && contentHash == lastHash_) return ReportAge::Repeated;
    // How far the report is behind the last, modulo 2^32: a wrapped count is just ahead.
    const std::uint32_t behind = *lastStampMs_ - count;
    if (behind > roundingStepMs(stampMs) && behind < kReorderWindowMs &&
        olderInARow_ < kMostOlderInARow) {
      ++olderInARow_;
      return ReportAge::Older;
    }
  }
  olderInARow_ = 0;
  lastStampMs_ = count;
  lastHash_ = contentHash;
  return ReportAge::New;
}

}  // namespace skyweave::server
