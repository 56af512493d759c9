/*
 * Turns a HOST[:PORT] setting into an IPv4 socket address. The text after the last colon must be a
 * whole port from 1 to 65535. A dotted-quad host is used as it is, and any other host goes to
 * lookUpIpv4.
 */
#include "link/server_address.h"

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

}  // namespace

NameLookup resolveServerAddress(std::string_view setting, Deadline deadline, sockaddr_in& address,
                                const std::string& nameServers) {
  std::string host = kDefaultServerHost;
  unsigned short port = kDefaultServerPort;
  if (!setting.empty()) {
    const auto colon = setting.rfind(':');
    // Examples: "host:0" and "host:99999" fail parsePort, and ":49556" leaves an empty host; both
    // cases read as NotFound.
    if (colon != std::string_view::npos && !parsePort(setting.substr(colon + 1), port)) {
      return NameLookup::NotFound;
    }
    // Without a colon, colon is npos and the whole setting becomes the host.
    host = std::string(setting.substr(0, colon));
    if (host.empty()) {
      return NameLookup::NotFound;
    }
  }
  in_addr resolved{};
  if (inet_pton(AF_INET, host.c_str(), &resolved) != 1) {
    const NameLookup lookup = lookUpIpv4(host, deadline, resolved, nameServers);
    if (lookup != NameLookup::Found) {
      return lookup;
    }
  }
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr = resolved;
  return NameLookup::Found;
}

}  // namespace skyweave
