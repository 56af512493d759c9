#pragma once

#include <netinet/in.h>

#include <string_view>

namespace skyweave {

inline constexpr const char* kDefaultServerHost = "127.0.0.1";
inline constexpr unsigned short kDefaultServerPort = 49556;

// Fills address (IPv4, all other bytes zero) from a "HOST[:PORT]" setting; an empty setting
// means the default server. HOST is a dotted quad or a name resolved to IPv4. False when the
// setting cannot be read or the name cannot be resolved.
bool resolveServerAddress(std::string_view setting, sockaddr_in& address);

}  // namespace skyweave
