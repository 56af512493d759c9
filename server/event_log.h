// Operator log: one line per event on stderr. Events that a client can cause over and over
// (spoofed datagrams, rate caps) go through a per-key limit, so a flood shows as one line per
// interval with the count of lines held back.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "token_bucket.h"

namespace skyweave::server {

class EventLog {
 public:
  static constexpr std::chrono::seconds kRepeatInterval{10};

  explicit EventLog(std::FILE* out = stderr) : out_(out) {}

  // Writes one line now.
  void line(std::string_view text);

  // Writes the line unless a line with the same key was written less than kRepeatInterval ago;
  // the next line written for the key tells how many were held back in between.
  void limited(std::string_view key, std::string_view text, Clock::time_point now);

  // Forgets keys that have been quiet for a whole interval, so the map stays small; a key with
  // lines held back first writes its last one with their count.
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
};

}  // namespace skyweave::server
