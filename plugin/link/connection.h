// Opening and closing the session with the server.
#pragma once

#include <string_view>

namespace skyweave {

// How long an opening may block the simulator (the server name's lookup and the TCP connect
// together) before it counts as failed.
inline constexpr int kOpeningTimeoutMilliseconds = 3000;

// Opens the session unless it is open: the server's address, both sockets, the bounded TCP
// connect, the login. Returns connected. The outcome of each step shows in statusText; the
// sockets of an opening that failed are released.
int connectToServer();

// Closes the session if it is open (closing message, both sockets, the session's traffic
// forgotten) and in any case hands the plane-path override back. Always returns 1.
int disconnectFromServer();

// Hands one message to the TCP stream in one send call; returns the send's result. Never raises
// SIGPIPE on a stream the server has closed.
int sendStreamMessage(std::string_view message);

}  // namespace skyweave
