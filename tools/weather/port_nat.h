// A host's NAT as the relay sees it: UDP source ports kept as they are until the NAT remaps, then
// a fresh outside port for each UDP flow. TCP is never touched: a real NAT keeps an open
// connection's mapping. Answers to a port given up are dropped, as a real NAT drops them.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>

namespace skyweave::weather {

class PortNat {
 public:
  // Rewrites an outgoing UDP packet's source port to its outside port. True when the packet is to
  // be sent (always, for outgoing ones).
  bool outbound(std::span<std::uint8_t> packet);
  // Rewrites an incoming UDP packet's destination port back to the inside port; false when the
  // packet is for an outside port that no longer leads anywhere.
  bool inbound(std::span<std::uint8_t> packet);
  // Forgets every mapping: each UDP flow gets a new outside port with its next packet.
  void remap();

 private:
  std::uint16_t freshPort();

  int remaps_ = 0;
  std::uint16_t nextPort_ = 0;
  std::unordered_map<std::uint16_t, std::uint16_t> outsideOf_;  // inside port to outside port
  std::unordered_map<std::uint16_t, std::uint16_t> insideOf_;
};

}  // namespace skyweave::weather
