// IPv4 packets as a host's kernel would write them to its TUN device, for the router's tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace skyweave::weather::testing {

// A UDP (protocol 17) or TCP (6) packet with correct header and transport checksums; addresses in
// host order. TCP carries a bare 20-byte header with the ACK flag.
std::vector<std::uint8_t> ipPacket(std::uint8_t protocol, std::uint32_t source,
                                   std::uint16_t sourcePort, std::uint32_t destination,
                                   std::uint16_t destinationPort,
                                   std::span<const std::uint8_t> payload = {});

// The transport checksum the packet should carry, computed afresh over its pseudo-header and
// segment (with the checksum field counted as zero).
std::uint16_t transportChecksum(std::span<const std::uint8_t> packet);
// The checksum field the packet does carry.
std::uint16_t carriedChecksum(std::span<const std::uint8_t> packet);

}  // namespace skyweave::weather::testing
