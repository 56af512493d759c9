// What the relay keeps per client address, whatever connections it has: how many connections it
// holds, how much it may chat, and its failed logins, which bar further logins from it for a
// while. An address that holds nothing is forgotten.
#pragma once

#include <asio/ip/address.hpp>
#include <chrono>
#include <unordered_map>

#include "token_bucket.h"

namespace skyweave::server {

// Failed logins an address may make before its logins are barred; then each failure bars them
// twice as long as the one before, from kFirstLoginBar up to kLongestLoginBar. Failures are
// forgotten after kLoginFailureMemory without one.
inline constexpr int kFreeLoginFailures = 3;
inline constexpr std::chrono::seconds kFirstLoginBar{1};
inline constexpr std::chrono::seconds kLongestLoginBar{60};
inline constexpr std::chrono::minutes kLoginFailureMemory{10};

class PeerAddresses {
 public:
  explicit PeerAddresses(double chatLinesPerSecond) : chatLinesPerSecond_(chatLinesPerSecond) {}

  int connections(const asio::ip::address& address) const;
  void connectionOpened(const asio::ip::address& address, Clock::time_point now);
  void connectionClosed(const asio::ip::address& address);

  // Takes one chat line of the address's budget (a rate with bursts of twice it).
  bool takeChatLine(const asio::ip::address& address, Clock::time_point now);

  // How long logins from the address stay barred; zero when they are not.
  Clock::duration loginBarredFor(const asio::ip::address& address, Clock::time_point now) const;
  void loginFailed(const asio::ip::address& address, Clock::time_point now);
  void loginSucceeded(const asio::ip::address& address);

  // Drops addresses with no connection whose failures are forgotten.
  void forgetIdle(Clock::time_point now);

 private:
  struct State {
    State(double chatLinesPerSecond, Clock::time_point now)
        : chat(chatLinesPerSecond, 2 * chatLinesPerSecond, now) {}
    int connections = 0;
    TokenBucket chat;
    int failedLogins = 0;
    Clock::time_point lastFailureAt{};
    Clock::time_point loginsBarredUntil{};
  };
  State& stateOf(const asio::ip::address& address, Clock::time_point now);

  double chatLinesPerSecond_;
  std::unordered_map<asio::ip::address, State> states_;
};

}  // namespace skyweave::server
