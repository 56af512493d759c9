// IPv4 socket addresses for the tests and benchmarks, which talk over loopback only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

namespace skyweave::testing {

// address (a dotted quad) and port, all other bytes zero.
inline sockaddr_in ipv4Address(const std::string& address, int port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &result.sin_addr);
  return result;
}

inline sockaddr_in loopbackAddress(int port) { return ipv4Address("127.0.0.1", port); }

}  // namespace skyweave::testing
