// Operator log: one line per event on stderr. Events that a client can cause over and over
// (refusals, spoofed datagrams, rate caps) go through a per-key limit, so a flood shows as one line
// per interval with the count of lines held back; and all such lines together through a budget
// for the whole log, so that a flood from many addresses cannot fill the disk either.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "token_bucket.h"

namespace skyweave::server {

// A number for a log line, as a person writes it: "20", "0.25".
std::string decimalText(double value);
// A duration for a log line: "60 s", "0.25 s".
std::string secondsText(double seconds);

class EventLog {
 public:
  static constexpr std::chrono::seconds kRepeatInterval{10};
  // Limited lines of all keys together: this many per second, in bursts of kLimitedBurst.
  static constexpr double kLimitedLinesPerSecond = 10;
  static constexpr double kLimitedBurst = 100;

  explicit EventLog(std::FILE* out = stderr) : out_(out) {}

  // Writes one line now.
  void line(std::string_view text);

  // Writes the line unless a line with the same key was written less than kRepeatInterval ago,
  // or the budget of the whole log is spent; the next line written for the key tells how many
  // were held back in between.
  void limited(std::string_view key, std::string_view text, Clock::time_point now);

  // Forgets keys that have been quiet for a whole interval, so the map stays small; a key with
  // lines held back first writes its last one with their count (budget permitting; otherwise
  // they join a count of lines given up, written as one line when the budget allows).
  void forgetQuietKeys(Clock::time_point now);

 private:
  struct KeyState {
    Clock::time_point writtenAt;
    unsigned heldBack = 0;
    std::string lastHeldBack;
  };
  void writeWithCount(std::string_view text, unsigned heldBack);
  std::FILE* out_;
  std::unordered_map<std::string, KeyState> keys_;
  TokenBucket budget_{kLimitedLinesPerSecond, kLimitedBurst, Clock::time_point{}};
  unsigned long long givenUp_ = 0;
};

}  // namespace skyweave::server
