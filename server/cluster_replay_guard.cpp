/*
 * Accepts a sealed message only when its counter, read as microseconds, lies within kMaxClockSkew
 * of now. It also must rise within its run, a run being the sender's nonce. Each relay keeps at
 * most kRunsPerRelay runs, each with the highest counter seen. When a run is new and the list is
 * full, the run whose highest counter is lowest is evicted.
 */
#include "cluster_replay_guard.h"

#include <algorithm>

namespace skyweave::server {

ReplayGuard::Verdict ReplayGuard::check(std::string_view relay, std::string_view nonce,
                                        std::uint64_t counter, std::uint64_t nowMicros) {
  const auto skew = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(kMaxClockSkew).count());
  if (counter + skew < nowMicros || counter > nowMicros + skew) return Verdict::Stale;
  std::vector<Run>& runs = relays_[std::string(relay)];
  auto run = std::find_if(runs.begin(), runs.end(),
                          [&](const Run& known) { return known.nonce == nonce; });
  if (run == runs.end()) {
    // The run with the lowest counter is the oldest; its messages are stale by now anyway.
    if (runs.size() >= kRunsPerRelay) {
      runs.erase(std::min_element(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return a.highest < b.highest;
      }));
    }
    runs.push_back({std::string(nonce), counter});
    return Verdict::Fresh;
  }
  // An equal counter is a replay too, so each counter is accepted at most once per run.
  if (counter <= run->highest) return Verdict::Replayed;
  run->highest = counter;
  return Verdict::Fresh;
}

}  // namespace skyweave::server
