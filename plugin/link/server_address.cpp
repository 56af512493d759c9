#include "link/server_address.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <charconv>
#include <cstring>
#include <string>

namespace skyweave {
namespace {

bool parsePort(std::string_view text, unsigned short& port) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
    return false;
  }
  port = static_cast<unsigned short>(value);
  return true;
}

bool resolveHost(const std::string& host, in_addr& result) {
  if (inet_pton(AF_INET, host.c_str(), &result) == 1) {
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return false;
  }
  result = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

}  // namespace

bool resolveServerAddress(std::string_view setting, sockaddr_in& address) {
  std::string host = kDefaultServerHost;
  unsigned short port = kDefaultServerPort;
  if (!setting.empty()) {
    const auto colon = setting.rfind(':');
    if (colon != std::string_view::npos && !parsePort(setting.substr(colon + 1), port)) {
      return false;
    }
    host = std::string(setting.substr(0, colon));
    if (host.empty()) {
      return false;
    }
  }
  in_addr resolved{};
  if (!resolveHost(host, resolved)) {
    return false;
  }
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr = resolved;
  return true;
}

}  // namespace skyweave
