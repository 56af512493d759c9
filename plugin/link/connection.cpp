#include "link/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "aircraft/plane_path_override.h"
#include "inbound/session_traffic.h"
#include "link/client_messages.h"
#include "link/login_digest.h"
#include "link/server_address.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

// The words a failed socket step shows after "UDP " or "TCP ", by error condition. Conditions not
// listed leave the status line as it was.
const char* statusWordsFor(int error) {
  switch (error) {
    case ECONNRESET: return "Conn Reset";
    case ENETDOWN: return "Net Down";
    case EFAULT: return "FromLengSmall";
    case EINVAL: return "Not Bound";
    case ENOTCONN: return "Not Connected";
    case ESHUTDOWN:
    case EPIPE: return "Shutdown";
    case EMSGSIZE: return "msg size";
    case ECONNABORTED: return "Conn Aborted";
    default: return nullptr;
  }
}

void reportFailedStep(const char* transport, int error) {
  if (const char* words = statusWordsFor(error)) {
    statusText = std::string(transport) + " " + words;
  }
}

void setNonBlocking(int socket) {
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags >= 0) {
    fcntl(socket, F_SETFL, flags | O_NONBLOCK);
  }
}

// connect() that gives up at deadline instead of after the system's minutes-long time-out.
// Returns 0, or -1 with errno set (ETIMEDOUT when the time ran out).
int connectBefore(Deadline deadline, int socket, const sockaddr_in& address) {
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
    ready = poll(&waiting, 1, millisecondsUntil(deadline));
  } while (ready < 0 && errno == EINTR);  // a signal cuts nothing short
  if (ready <= 0) {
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

constexpr int kUnreadReadBytes = 4096;
constexpr int kUnreadBytesDropped = 1 << 20;

// Ends the stream after the closing message: shut down for writing, so that the server reads
// to the message and then the end, and read what the server had sent meanwhile, since closing a
// stream with unread data resets it, and a reset may discard the message on its way. Reads
// only what has arrived, and at most kUnreadBytesDropped of it.
void shutDownStream() {
  shutdown(tcpSocket, SHUT_WR);
  char unread[kUnreadReadBytes];
  for (int dropped = 0; dropped < kUnreadBytesDropped; dropped += kUnreadReadBytes) {
    if (recv(tcpSocket, unread, sizeof unread, MSG_DONTWAIT) <= 0) {
      break;
    }
  }
}

void closeSockets() {
  if (tcpSocket != kNoSocket) {
    close(tcpSocket);
  }
  if (udpSocket != kNoSocket) {
    close(udpSocket);
  }
  tcpSocket = kNoSocket;
  udpSocket = kNoSocket;
  std::memset(&serverAddress, 0, sizeof serverAddress);
}

}  // namespace

int sendStreamMessage(std::string_view message) {
  return static_cast<int>(send(tcpSocket, message.data(), message.size(), MSG_NOSIGNAL));
}

int connectToServer() {
  if (connected) {
    return 1;
  }
  // The name lookup and the connect share one bound: together they never hold the simulator
  // longer than kOpeningTimeoutMilliseconds.
  const Deadline deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpeningTimeoutMilliseconds);
  sockaddr_in server{};
  switch (resolveServerAddress(preferences.server, deadline, server)) {
    case NameLookup::Found:
      break;
    case NameLookup::NotFound:
      statusText = "Bad Server Address";
      return 0;
    case NameLookup::TimedOut:
    case NameLookup::Failed:
      statusText = "Name Lookup Failed";
      return 0;
  }

  tcpSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  udpSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  serverAddress = server;

  // The UDP socket takes any free local port; the server learns it from the first report. It is
  // connected to the server, so that the system drops datagrams from anyone else.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  lastSendResult = bind(udpSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local);
  if (lastSendResult == 0) {
    lastSendResult = connect(udpSocket, reinterpret_cast<const sockaddr*>(&serverAddress),
                             sizeof serverAddress);
  }
  if (lastSendResult == 0) {
    statusText = "UDP Conn Open";
  } else {
    reportFailedStep("UDP", errno);
  }
  setNonBlocking(udpSocket);

  lastSendResult = connectBefore(deadline, tcpSocket, serverAddress);
  if (lastSendResult != 0) {
    reportFailedStep("TCP", errno);
  }
  setNonBlocking(tcpSocket);

  const std::string login = buildLoginMessage(
      clientId, preferences.userID, loginDigest(clientId, preferences.userID, preferences.password));
  tcpTxMark = "Tx";
  lastSendResult = sendStreamMessage(login);
  if (lastSendResult > 0) {
    connected = 1;
  } else {
    closeSockets();
  }
  return connected;
}

int disconnectFromServer() {
  if (connected) {
    sendStreamMessage(buildClosingMessage(clientId));
    shutDownStream();
    closeSockets();
    connected = 0;
    forgetSessionTraffic();
  }
  if (planePathOverridden) {
    setPlanePathOverride(0);
  }
  return 1;
}

}  // namespace skyweave
