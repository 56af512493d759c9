#include "port_nat.h"

#include "ip_packet.h"

namespace skyweave::weather {
namespace {

// Outside ports after a remap are drawn in turn from this range, above Linux's ephemeral ports,
// so that a remapped flow never keeps the port it had.
constexpr std::uint16_t firstRemappedPort = 61000;
constexpr std::uint16_t lastRemappedPort = 65535;

}  // namespace

std::uint16_t PortNat::freshPort() {
  for (;;) {
    if (nextPort_ < firstRemappedPort) nextPort_ = firstRemappedPort;
    const std::uint16_t port = nextPort_;
    nextPort_ = port == lastRemappedPort ? firstRemappedPort : static_cast<std::uint16_t>(port + 1);
    if (!insideOf_.contains(port)) return port;
  }
}

bool PortNat::outbound(std::span<std::uint8_t> packet) {
  const auto flow = readIpv4(packet);
  if (!flow || flow->protocol != protocolUdp || flow->sourcePort == 0 || remaps_ == 0) return true;
  auto mapping = outsideOf_.find(flow->sourcePort);
  if (mapping == outsideOf_.end()) {
    const std::uint16_t outside = freshPort();
    mapping = outsideOf_.emplace(flow->sourcePort, outside).first;
    insideOf_.emplace(outside, flow->sourcePort);
  }
  rewriteUdpPort(packet, true, mapping->second);
  return true;
}

bool PortNat::inbound(std::span<std::uint8_t> packet) {
  const auto flow = readIpv4(packet);
  if (!flow || flow->protocol != protocolUdp || flow->destinationPort == 0 || remaps_ == 0)
    return true;
  const auto mapping = insideOf_.find(flow->destinationPort);
  if (mapping == insideOf_.end()) return false;
  rewriteUdpPort(packet, false, mapping->second);
  return true;
}

void PortNat::remap() {
  ++remaps_;
  outsideOf_.clear();
  insideOf_.clear();
}

}  // namespace skyweave::weather
