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

  // Takes cost tokens if there are that many; false means the caller is over its rate. A cost
  // above the burst counts as the whole burst, so that it can ever pass.
  bool take(Clock::time_point now, double cost = 1.0) {
    if (!canTake(now, cost)) return false;
    tokens_ -= std::min(cost, burst_);
    return true;
  }

  bool canTake(Clock::time_point now, double cost = 1.0) {
    refill(now);
    return tokens_ >= std::min(cost, burst_);
  }

  // Takes cost tokens that were spent elsewhere (and must count here too), going into debt of
  // up to a burst; false, taking nothing, once the debt is a whole burst.
  bool charge(Clock::time_point now, double cost) {
    refill(now);
    if (tokens_ <= -burst_) return false;
    tokens_ = std::max(-burst_, tokens_ - std::min(cost, burst_));
    return true;
  }

  // A new rate and burst from now on (a budget that grows and shrinks with its users); the
  // tokens there are kept, within the new burst.
  void setRate(Clock::time_point now, double ratePerSecond, double burst) {
    refill(now);
    ratePerSecond_ = ratePerSecond;
    burst_ = burst;
    tokens_ = std::min(tokens_, burst_);
  }

  // How long until one token is there; zero when there is one now.
  Clock::duration timeToNextToken(Clock::time_point now) {
    refill(now);
    if (tokens_ >= 1.0) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(
               std::chrono::duration<double>((1.0 - tokens_) / ratePerSecond_)) +
           Clock::duration(1);
  }

 private:
  void refill(Clock::time_point now) {
    const double elapsed = std::chrono::duration<double>(now - refilledAt_).count();
    if (elapsed > 0) {
      tokens_ = std::min(burst_, tokens_ + elapsed * ratePerSecond_);
      refilledAt_ = now;
    }
  }

  double ratePerSecond_;
  double burst_;
  double tokens_;
  Clock::time_point refilledAt_;
};

}  // namespace skyweave::server
