// The least round-trip time the system has measured on a TCP socket (tcpi_min_rtt): unlike the
// smoothed time, a nearly idle stream's delayed acknowledgements do not inflate it. Kept apart
// from the rest of the server, whose headers declare the older form of the system's TCP record.
#pragma once

#include <chrono>
#include <optional>

namespace skyweave::server {

// Nothing when the system does not tell (not a TCP socket, no sample yet).
std::optional<std::chrono::microseconds> leastRoundTrip(int tcpSocket);

}  // namespace skyweave::server
