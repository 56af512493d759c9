/*
 * Reads just enough of a raw IPv4 packet to route and NAT it. layoutOf checks the version, header
 * length and total length against the bytes, and both public functions work from that layout.
 * Fields are read big-endian into host order. A port rewrite patches the UDP checksum
 * incrementally instead of recomputing it over the pseudo-header and payload.
 */
#include "ip_packet.h"

namespace skyweave::weather {
namespace {

constexpr std::size_t minimumIpv4Header = 20;
constexpr std::size_t udpHeader = 8;
constexpr std::size_t tcpPortsBytes = 4;

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}
std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (std::uint32_t{read16(bytes, at)} << 16) | read16(bytes, at + 2);
}
void write16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value & 0xff);
}

struct Layout {
  std::size_t headerBytes;
  std::size_t totalBytes;
  bool firstFragment;
};

std::optional<Layout> layoutOf(std::span<const std::uint8_t> packet) {
  if (packet.size() < minimumIpv4Header || (packet[0] >> 4) != 4) return std::nullopt;
  // IHL counts 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes.
  const std::size_t headerBytes = std::size_t{packet[0] & 0x0fu} * 4;
  const std::size_t totalBytes = read16(packet, 2);
  // Bytes past totalBytes, such as link padding, are allowed; a total larger than the bytes read
  // is not.
  if (headerBytes < minimumIpv4Header || totalBytes < headerBytes || totalBytes > packet.size()) {
    return std::nullopt;
  }
  // The low 13 bits hold the fragment offset. Only offset 0 carries the transport header, whatever
  // the more-fragments bit says.
  const bool firstFragment = (read16(packet, 6) & 0x1fff) == 0;
  return Layout{headerBytes, totalBytes, firstFragment};
}

}  // namespace

std::optional<FlowKey> readIpv4(std::span<const std::uint8_t> packet) {
  const auto layout = layoutOf(packet);
  if (!layout) return std::nullopt;
  FlowKey key;
  key.protocol = packet[9];
  key.source = read32(packet, 12);
  key.destination = read32(packet, 16);
  const bool hasPorts = key.protocol == protocolTcp || key.protocol == protocolUdp;
  if (hasPorts && layout->firstFragment &&
      layout->totalBytes >= layout->headerBytes + tcpPortsBytes) {
    key.sourcePort = read16(packet, layout->headerBytes);
    key.destinationPort = read16(packet, layout->headerBytes + 2);
  }
  return key;
}

bool rewriteUdpPort(std::span<std::uint8_t> packet, bool sourcePort, std::uint16_t port) {
  const auto layout = layoutOf(packet);
  if (!layout || packet[9] != protocolUdp || !layout->firstFragment ||
      layout->totalBytes < layout->headerBytes + udpHeader) {
    return false;
  }
  const std::size_t portAt = layout->headerBytes + (sourcePort ? 0 : 2);
  const std::size_t checksumAt = layout->headerBytes + 6;
  const std::uint16_t oldPort = read16(packet, portAt);
  write16(packet, portAt, port);
  const std::uint16_t checksum = read16(packet, checksumAt);
  if (checksum == 0) return true;  // sent without a checksum
  // One's-complement update for a changed 16-bit word: HC' = ~(~HC + ~m + m').
  std::uint32_t sum = static_cast<std::uint16_t>(~checksum);
  sum += static_cast<std::uint16_t>(~oldPort);
  sum += port;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  std::uint16_t updated = static_cast<std::uint16_t>(~sum);
  if (updated == 0) updated = 0xffff;  // zero on the wire means "no checksum"
  write16(packet, checksumAt, updated);
  return true;
}

}  // namespace skyweave::weather
