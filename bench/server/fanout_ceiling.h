// The machine's ceiling for the relay's work: a bare loop on one core that takes datagrams in
// with recvmmsg and sends each to 19 peers with sendmmsg, with no relay logic at all. The peers
// are taken in turn from a pool as large as the load run's pilots, so the system meets as many
// distinct sockets as it does for the relay.
#pragma once

#include <cstddef>

namespace skyweave::bench {

struct FanoutCeiling {
  double fanoutsPerSecond;  // datagrams taken in and sent to all 19 peers
  double microsecondsPerFanout;
  double pilotsAt33Hz;  // fanoutsPerSecond / 33
};

// Floods the loop (pinned to loopCore) from this thread (pinned to senderCore) with datagrams of
// datagramBytes for seconds; the loop sends to peerPool sockets (at least 19).
FanoutCeiling measureFanoutCeiling(std::size_t datagramBytes, double seconds, int peerPool,
                                   int loopCore, int senderCore);

}  // namespace skyweave::bench
