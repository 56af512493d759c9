// The system's sockets as the session uses them: Berkeley sockets on Linux, Windows Sockets 2.2
// on Windows (sockets_posix.cpp, sockets_windows.cpp). What differs between the two is behind
// these functions; the calls that are the same on both (bind, connect, htonl, inet_pton) are
// used directly.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <string_view>

#include "link/deadline.h"

namespace skyweave {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
using SocketWait = WSAPOLLFD;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
using SocketWait = pollfd;
#endif

// What a failed socket call ran into, as far as the status line tells conditions apart.
enum class SocketCondition {
  ConnectionReset,
  NetworkDown,
  BadAddress,
  InvalidArgument,
  NotConnected,
  ShutDown,
  MessageTooLong,
  ConnectionAborted,
  Other,
};

// Starts the system's sockets before their first use (Windows Sockets, version 2.2); false when
// they cannot be used. Each successful start is matched by one stopSockets.
bool startSockets();
void stopSockets();

// The condition behind the last failed socket call.
SocketCondition lastSocketCondition();

// An IPv4 socket of this type (SOCK_STREAM, SOCK_DGRAM) and protocol; kNoSocket on failure.
Socket openSocket(int type, int protocol);
void closeSocket(Socket socket);
void setNonBlocking(Socket socket);

// Connects a stream socket, giving up at deadline instead of after the system's minutes-long
// time-out; the socket is non-blocking afterwards. Returns 0, or -1 (lastSocketCondition says
// why; running out of time is Other).
int connectBefore(Socket socket, const sockaddr_in& address, Deadline deadline);

// One send call each; the result is the system's (bytes taken, or -1). A stream the server has
// closed never raises SIGPIPE.
int sendOnStream(Socket socket, std::string_view bytes);
int sendDatagram(Socket socket, std::string_view bytes, const sockaddr_in& address);

// One read of what has arrived, never waiting: the byte count, 0 at the end of a stream, -1 when
// nothing has arrived or the read failed.
int receiveArrived(Socket socket, char* buffer, std::size_t size);

// The same for a datagram socket, with the sender's address in from.
int receiveDatagram(Socket socket, char* buffer, std::size_t size, sockaddr_in& from);

// Ends the sending side of a stream: the other end reads to what was sent and then the end.
void shutDownSending(Socket socket);

// Waits up to timeoutMilliseconds for the events asked for in waits (POLLIN, POLLOUT); returns
// how many entries have events, 0 when the time ran out, -1 on failure (a signal included).
int waitForSockets(SocketWait* waits, std::size_t count, int timeoutMilliseconds);

}  // namespace skyweave
