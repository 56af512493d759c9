// What the router reads from an IPv4 packet, and the one change it makes to one: a NAT's new UDP
// port, with the checksum kept right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace skyweave::weather {

inline constexpr std::uint8_t protocolTcp = 6;
inline constexpr std::uint8_t protocolUdp = 17;

// A flow: the packets that must keep their order. Ports are 0 for protocols without them and
// for fragments after the first.
struct FlowKey {
  std::uint8_t protocol = 0;
  std::uint32_t source = 0;  // addresses in host order
  std::uint32_t destination = 0;
  std::uint16_t sourcePort = 0;
  std::uint16_t destinationPort = 0;
  bool operator==(const FlowKey&) const = default;
};

struct FlowKeyHash {
  std::size_t operator()(const FlowKey& key) const {
    std::uint64_t h = (std::uint64_t{key.source} << 32) | key.destination;
    h ^= (std::uint64_t{key.sourcePort} << 24) ^ (std::uint64_t{key.destinationPort} << 8) ^
         key.protocol;
    return std::hash<std::uint64_t>{}(h * 0x9e3779b97f4a7c15ULL);
  }
};

// The facts of an IPv4 packet, or nothing when the bytes are not a whole IPv4 packet (IPv6,
// a truncated header, a length past the bytes read).
std::optional<FlowKey> readIpv4(std::span<const std::uint8_t> packet);

// Sets the source (or destination) port of a UDP packet and updates its checksum to match; a
// packet sent without a UDP checksum stays without. False, changing nothing, when the packet is
// not a first (or only) fragment of a UDP datagram with its whole header.
bool rewriteUdpPort(std::span<std::uint8_t> packet, bool sourcePort, std::uint16_t port);

}  // namespace skyweave::weather
