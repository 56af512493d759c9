// The other relays of the cluster as this one hears them: when each was last heard, the client
// numbers and users it holds, and which of its pilots this relay shows under which key.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "slot_choice.h"
#include "token_bucket.h"

namespace skyweave::server {

struct RemotePilot {
  PilotKey key;
  std::optional<std::string> user;  // with accounts
  std::optional<std::string> callsign;
  bool identified = false;            // its identity came
  std::optional<std::uint64_t> cube;  // of its last position, while positions come here
};

struct RemoteRelay {
  Clock::time_point heardAt;
  std::unordered_set<int> clientIds;            // held: from its heartbeats and identities
  std::unordered_set<std::string> users;        // held, with accounts: from its heartbeats
  std::unordered_map<int, RemotePilot> pilots;  // by client number
  std::optional<Clock::time_point> askedAt;     // when it was last asked for its identities
  std::optional<TokenBucket> chatLines;         // its pilots' share of chat
};

class RemoteRelays {
 public:
  // Marks the relay heard now; true when it was not known before.
  bool heard(const std::string& name, Clock::time_point now) {
    const auto [found, fresh] = relays_.try_emplace(name);
    found->second.heardAt = now;
    return fresh;
  }
  RemoteRelay* find(const std::string& name) {
    const auto found = relays_.find(name);
    return found == relays_.end() ? nullptr : &found->second;
  }
  // The relays not heard for silence, to be forgotten.
  std::vector<std::string> silentSince(Clock::time_point since) const {
    std::vector<std::string> silent;
    for (const auto& [name, relay] : relays_) {
      if (relay.heardAt < since) silent.push_back(name);
    }
    return silent;
  }
  void forget(const std::string& name) { relays_.erase(name); }

  // The relay that holds the client number or the user, if one does.
  std::optional<std::string> holderOfClientId(int clientId) const {
    for (const auto& [name, relay] : relays_) {
      if (relay.clientIds.contains(clientId)) return name;
    }
    return std::nullopt;
  }
  std::optional<std::string> holderOfUser(std::string_view user) const {
    for (const auto& [name, relay] : relays_) {
      if (relay.users.contains(std::string(user))) return name;
    }
    return std::nullopt;
  }
  std::size_t heldClientIds() const {
    std::size_t count = 0;
    for (const auto& [name, relay] : relays_) count += relay.clientIds.size();
    return count;
  }
  std::size_t size() const { return relays_.size(); }
  std::map<std::string, RemoteRelay>& all() { return relays_; }

 private:
  std::map<std::string, RemoteRelay> relays_;
};

}  // namespace skyweave::server
