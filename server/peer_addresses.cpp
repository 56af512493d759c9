/*
 * Keeps one State per address, made by stateOf() on a first connection, chat line or failed login;
 * queries, connectionClosed() and loginSucceeded() never make one. The chat bucket is built once,
 * from chatLinesPerSecond_ and the time the entry is made, and lasts until forgetIdle() removes
 * the entry.
 */
#include "peer_addresses.h"

#include <algorithm>

namespace skyweave::server {

PeerAddresses::State& PeerAddresses::stateOf(const asio::ip::address& address,
                                             Clock::time_point now) {
  return states_.try_emplace(address, chatLinesPerSecond_, now).first->second;
}

int PeerAddresses::connections(const asio::ip::address& address) const {
  const auto found = states_.find(address);
  return found == states_.end() ? 0 : found->second.connections;
}

void PeerAddresses::connectionOpened(const asio::ip::address& address, Clock::time_point now) {
  ++stateOf(address, now).connections;
}

void PeerAddresses::connectionClosed(const asio::ip::address& address) {
  const auto found = states_.find(address);
  if (found != states_.end() && found->second.connections > 0) --found->second.connections;
}

bool PeerAddresses::takeChatLine(const asio::ip::address& address, Clock::time_point now) {
  return stateOf(address, now).chat.take(now);
}

Clock::duration PeerAddresses::loginBarredFor(const asio::ip::address& address,
                                              Clock::time_point now) const {
  const auto found = states_.find(address);
  if (found == states_.end() || found->second.loginsBarredUntil <= now) {
    return Clock::duration::zero();
  }
  return found->second.loginsBarredUntil - now;
}

void PeerAddresses::loginFailed(const asio::ip::address& address, Clock::time_point now) {
  State& state = stateOf(address, now);
  if (now - state.lastFailureAt > kLoginFailureMemory) state.failedLogins = 0;
  state.lastFailureAt = now;
  // The first three failures are free; the fourth bars for 1 s, the fifth 2 s, the sixth 4 s, and
  // the tenth would be 64 s, held to 60. Past sixteen, the longest bar is used directly, which
  // keeps the shift within int.
  const int beyondFree = ++state.failedLogins - kFreeLoginFailures;
  if (beyondFree <= 0) return;
  const Clock::duration bar =
      beyondFree > 16
          ? Clock::duration(kLongestLoginBar)
          : std::min<Clock::duration>(kFirstLoginBar * (1 << (beyondFree - 1)), kLongestLoginBar);
  state.loginsBarredUntil = now + bar;
}

void PeerAddresses::loginSucceeded(const asio::ip::address& address) {
  const auto found = states_.find(address);
  // Clears the count but leaves a bar already set in force.
  if (found != states_.end()) found->second.failedLogins = 0;
}

void PeerAddresses::forgetIdle(Clock::time_point now) {
  std::erase_if(states_, [now](const auto& entry) {
    const State& state = entry.second;
    const bool failuresForgotten =
        state.failedLogins == 0 || now - state.lastFailureAt > kLoginFailureMemory;
    return state.connections == 0 && failuresForgotten;
  });
}

}  // namespace skyweave::server
