// Host names to IPv4 addresses without ever blocking on the network: c-ares sends the queries
// and this thread waits for their answers only until a deadline, so that a slow or silent name
// server cannot hold the simulator past the bound it allows.
#pragma once

#include <string>

#include "link/deadline.h"
#include "link/sockets.h"

namespace skyweave {

enum class NameLookup {
  Found,
  NotFound,  // the name has no IPv4 address
  TimedOut,  // no answer before the deadline
  Failed,    // no name server could be asked, or none gave a usable answer
};

// Looks host up (the hosts file, then the name servers) and on success fills address.
// nameServers is empty for the system's configuration, or a list "HOST[:PORT],..." to ask instead.
NameLookup lookUpIpv4(const std::string& host, Deadline deadline, in_addr& address,
                      const std::string& nameServers = {});

}  // namespace skyweave
