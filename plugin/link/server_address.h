#pragma once

#include <string>
#include <string_view>

#include "link/name_lookup.h"

namespace skyweave {

inline constexpr const char* kDefaultServerHost = "127.0.0.1";
inline constexpr unsigned short kDefaultServerPort = 49556;

// Fills address (IPv4, all other bytes zero) from a "HOST[:PORT]" setting; an empty setting
// means the default server. HOST is a dotted quad or a name looked up by lookUpIpv4 (with
// nameServers) until deadline. Returns Found, or why there is no address: NotFound also for a
// setting that cannot be read.
NameLookup resolveServerAddress(std::string_view setting, Deadline deadline, sockaddr_in& address,
                                const std::string& nameServers = {});

}  // namespace skyweave
