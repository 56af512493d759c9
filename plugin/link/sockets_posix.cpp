// Berkeley sockets: error conditions are errno values, and nothing needs starting.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "link/sockets.h"

namespace skyweave {

bool startSockets() { return true; }
void stopSockets() {}

// Reads errno, so call it straight after the failing socket call, before anything else can change
// errno; ESHUTDOWN and EPIPE both give ShutDown, and any code not listed gives Other.
SocketCondition lastSocketCondition() {
  switch (errno) {
    case ECONNRESET:
      return SocketCondition::ConnectionReset;
    case ENETDOWN:
      return SocketCondition::NetworkDown;
    case EFAULT:
      return SocketCondition::BadAddress;
    case EINVAL:
      return SocketCondition::InvalidArgument;
    case ENOTCONN:
      return SocketCondition::NotConnected;
    case ESHUTDOWN:
    case EPIPE:
      return SocketCondition::ShutDown;
    case EMSGSIZE:
      return SocketCondition::MessageTooLong;
    case ECONNABORTED:
      return SocketCondition::ConnectionAborted;
    default:
      return SocketCondition::Other;
  }
}

Socket openSocket(int type, int protocol) { return socket(AF_INET, type, protocol); }

void closeSocket(Socket socket) { close(socket); }

// When the flags cannot be read, the socket is left blocking and nothing reports it.
void setNonBlocking(Socket socket) {
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags >= 0) {
    fcntl(socket, F_SETFL, flags | O_NONBLOCK);
  }
}

// Returns 0 once connected and -1 with errno set otherwise, leaving the socket non-blocking; a
// connect still under way waits for writability, then SO_ERROR gives the outcome, such as a
// refusal.
int connectBefore(Socket socket, const sockaddr_in& address, Deadline deadline) {
  setNonBlocking(socket);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return 0;
  }
  if (errno != EINPROGRESS) {
    return -1;
  }
  pollfd waiting{socket, POLLOUT, 0};
  int ready = 0;
  do {
    // Each retry after a signal waits only for what remains until the deadline.
    ready = poll(&waiting, 1, millisecondsUntil(deadline));
  } while (ready < 0 && errno == EINTR);  // a signal cuts nothing short
  if (ready <= 0) {
    // A poll that ran out of time reports ETIMEDOUT; a failed poll keeps its own errno.
    errno = ready == 0 ? ETIMEDOUT : errno;
    return -1;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return -1;
  }
  if (error != 0) {
    errno = error;
    return -1;
  }
  return 0;
}

int sendOnStream(Socket socket, std::string_view bytes) {
  // MSG_NOSIGNAL makes a send to a closed peer return -1 with EPIPE rather than raise SIGPIPE,
  // which would end the process.
  return static_cast<int>(send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL));
}

int sendDatagram(Socket socket, std::string_view bytes, const sockaddr_in& address) {
  return static_cast<int>(sendto(socket, bytes.data(), bytes.size(), 0,
                                 reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

int receiveArrived(Socket socket, char* buffer, std::size_t size) {
  // MSG_DONTWAIT gives -1 with EAGAIN or EWOULDBLOCK when nothing has arrived, instead of waiting.
  return static_cast<int>(recv(socket, buffer, size, MSG_DONTWAIT));
}

int receiveDatagram(Socket socket, char* buffer, std::size_t size, sockaddr_in& from) {
  socklen_t length = sizeof from;
  return static_cast<int>(
      recvfrom(socket, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length));
}

void shutDownSending(Socket socket) { shutdown(socket, SHUT_WR); }

int waitForSockets(SocketWait* waits, std::size_t count, int timeoutMilliseconds) {
  return poll(waits, count, timeoutMilliseconds);
}

}  // namespace skyweave
