// Refuses sealed messages heard before or sent long ago. A relay's counter grows with every
// message and keeps up with its clock (see ClusterSeal), so per relay and run (nonce) only the
// highest counter heard is kept: NATS delivers one sender's messages in order. A message whose
// counter is more than kMaxClockSkew away from this relay's clock is stale: the relays' clocks
// must agree within that. The last kRunsPerRelay runs of each relay are kept: a message of an
// earlier run sent again is refused as well, and a restarted relay's new run is taken at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skyweave::server {

class ReplayGuard {
 public:
  static constexpr std::chrono::seconds kMaxClockSkew{30};
  static constexpr std::size_t kRunsPerRelay = 4;

  enum class Verdict { Fresh, Replayed, Stale };
  // Records the message when it is fresh. nowMicros: this relay's clock, in microseconds of the
  // Unix epoch.
  Verdict check(std::string_view relay, std::string_view nonce, std::uint64_t counter,
                std::uint64_t nowMicros);

 private:
  struct Run {
    std::string nonce;
    std::uint64_t highest = 0;
  };
  std::unordered_map<std::string, std::vector<Run>> relays_;
};

}  // namespace skyweave::server
