/*
 * Builds IPv4 packets carrying UDP or TCP and computes their Internet checksums. ipPacket writes
 * fields big-endian through put16 and put32 and checksums the 20-byte header with sum16 and fold.
 * It then stores transportChecksum's result, a sum of a pseudo-header (addresses, protocol,
 * segment length) and the segment. checksumAt locates the field that carriedChecksum reads back.
 */
#include "ip_fixture.h"

namespace skyweave::weather::testing {
namespace {

// Headers carry no options, so every offset here is counted from a fixed 20 bytes.
constexpr std::size_t ipHeader = 20;

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, value >> 16);
  put16(bytes, at + 2, value & 0xffff);
}

// Adds big-endian 16-bit words, padding an odd last byte with zero: {1,2,3} adds 0x0102 and
// 0x0300.
std::uint32_t sum16(std::span<const std::uint8_t> bytes, std::uint32_t sum = 0) {
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    sum += static_cast<std::uint32_t>(bytes[i] << 8) | (i + 1 < bytes.size() ? bytes[i + 1] : 0u);
  }
  return sum;
}

// Carries are added back into the low half before inverting, so 0x1fffe becomes 0xffff, then 0.
std::uint16_t fold(std::uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// Protocol 17 (UDP) keeps its checksum at segment byte 6, offset 26; any other protocol is taken
// as TCP, offset 36.
std::size_t checksumAt(std::span<const std::uint8_t> packet) {
  return ipHeader + (packet[9] == 17 ? 6 : 16);
}

}  // namespace

std::uint16_t transportChecksum(std::span<const std::uint8_t> packet) {
  std::vector<std::uint8_t> segment(packet.begin() + ipHeader, packet.end());
  const std::size_t at = checksumAt(packet) - ipHeader;
  segment[at] = segment[at + 1] = 0;
  std::uint32_t sum = sum16(packet.subspan(12, 8));  // source and destination addresses
  sum += packet[9];
  sum += static_cast<std::uint32_t>(segment.size());
  const std::uint16_t checksum = fold(sum16(segment, sum));
  // In UDP a zero field means no checksum, so a computed zero is carried as 0xffff.
  return packet[9] == 17 && checksum == 0 ? 0xffff : checksum;
}

std::uint16_t carriedChecksum(std::span<const std::uint8_t> packet) {
  const std::size_t at = checksumAt(packet);
  return static_cast<std::uint16_t>((packet[at] << 8) | packet[at + 1]);
}

std::vector<std::uint8_t> ipPacket(std::uint8_t protocol, std::uint32_t source,
                                   std::uint16_t sourcePort, std::uint32_t destination,
                                   std::uint16_t destinationPort,
                                   std::span<const std::uint8_t> payload) {
  const std::size_t transportHeader = protocol == 17 ? 8 : 20;
  std::vector<std::uint8_t> packet(ipHeader + transportHeader + payload.size());
  packet[0] = 0x45;
  put16(packet, 2, static_cast<std::uint32_t>(packet.size()));
  packet[8] = 64;
  packet[9] = protocol;
  put32(packet, 12, source);
  put32(packet, 16, destination);
  // Taken once the addresses are set and while its own field is still zero.
  put16(packet, 10, fold(sum16(std::span(packet).first(ipHeader))));
  put16(packet, ipHeader, sourcePort);
  put16(packet, ipHeader + 2, destinationPort);
  if (protocol == 17) {
    put16(packet, ipHeader + 4, static_cast<std::uint32_t>(transportHeader + payload.size()));
  } else {
    packet[ipHeader + 12] = 5 << 4;  // data offset: five words
    packet[ipHeader + 13] = 0x10;    // ACK
  }
  std::copy(payload.begin(), payload.end(), packet.begin() + ipHeader + transportHeader);
  put16(packet, checksumAt(packet), transportChecksum(packet));
  return packet;
}

}  // namespace skyweave::weather::testing
