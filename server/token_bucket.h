// A rate cap: ratePerSecond on average, bursts of up to burst at once.
#pragma once

#include <algorithm>
#include <chrono>

namespace skyweave::server {

using Clock = std::chrono::steady_clock;

class TokenBucket {
 public:
  TokenBucket(double ratePerSecond, double burst, Clock::time_point now)
      : ratePerSecond_(ratePerSecond), burst_(burst), tokens_(burst), refilledAt_(now) {}

  // Takes one token if there is one; false means the caller is over its rate.
  bool take(Clock::time_point now) {
    const double elapsed = std::chrono::duration<double>(now - refilledAt_).count();
    if (elapsed > 0) {
      tokens_ = std::min(burst_, tokens_ + elapsed * ratePerSecond_);
      refilledAt_ = now;
    }
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
  }

 private:
  double ratePerSecond_;
  double burst_;
  double tokens_;
  Clock::time_point refilledAt_;
};

}  // namespace skyweave::server
