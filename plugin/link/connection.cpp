#include "link/connection.h"

#include <chrono>
#include <cstring>

#include "aircraft/multiplayer_aircraft.h"
#include "aircraft/plane_path_override.h"
#include "inbound/session_traffic.h"
#include "link/server_address.h"
#include "link/sockets.h"
#include "shell/session_state.h"
#include "wire/client_messages.h"
#include "wire/login_digest.h"

namespace skyweave {
namespace {

// The words a failed socket step shows after "UDP " or "TCP ", by error condition. Conditions not
// listed leave the status line as it was.
const char* statusWordsFor(SocketCondition condition) {
  switch (condition) {
    case SocketCondition::ConnectionReset:
      return "Conn Reset";
    case SocketCondition::NetworkDown:
      return "Net Down";
    case SocketCondition::BadAddress:
      return "FromLengSmall";
    case SocketCondition::InvalidArgument:
      return "Not Bound";
    case SocketCondition::NotConnected:
      return "Not Connected";
    case SocketCondition::ShutDown:
      return "Shutdown";
    case SocketCondition::MessageTooLong:
      return "msg size";
    case SocketCondition::ConnectionAborted:
      return "Conn Aborted";
    case SocketCondition::Other:
      return nullptr;
  }
  return nullptr;
}

void reportFailedStep(const char* transport) {
  if (const char* words = statusWordsFor(lastSocketCondition())) {
    statusText = std::string(transport) + " " + words;
  }
}

constexpr int kUnreadReadBytes = 4096;
constexpr int kUnreadBytesDropped = 1 << 20;

// Ends the stream after the closing message: shut down for writing, so that the server reads
// to the message and then the end, and read what the server had sent meanwhile, since closing a
// stream with unread data resets it, and a reset may discard the message on its way. Reads
// only what has arrived, and at most kUnreadBytesDropped of it.
void shutDownStream() {
  shutDownSending(tcpSocket);
  char unread[kUnreadReadBytes];
  for (int dropped = 0; dropped < kUnreadBytesDropped; dropped += kUnreadReadBytes) {
    if (receiveArrived(tcpSocket, unread, sizeof unread) <= 0) {
      break;
    }
  }
}

void closeSockets() {
  if (tcpSocket != kNoSocket) {
    closeSocket(tcpSocket);
  }
  if (udpSocket != kNoSocket) {
    closeSocket(udpSocket);
  }
  tcpSocket = kNoSocket;
  udpSocket = kNoSocket;
  std::memset(&serverAddress, 0, sizeof serverAddress);
}

}  // namespace

int sendStreamMessage(std::string_view message) { return sendOnStream(tcpSocket, message); }

int connectToServer() {
  if (connected) {
    return 1;
  }
  if (!socketsStarted) {
    return 0;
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

  tcpSocket = openSocket(SOCK_STREAM, IPPROTO_TCP);
  udpSocket = openSocket(SOCK_DGRAM, IPPROTO_UDP);
  serverAddress = server;

  // The UDP socket takes any free local port; the server learns it from the first report. It is
  // not connected: a server may answer from another port of its address than the one it reads
  // (a second socket, a balancer, a relay bound to every address of its host), which a
  // connected socket would drop unseen; the receive loop drops datagrams from other addresses.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  lastSendResult = bind(udpSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local);
  if (lastSendResult == 0) {
    statusText = "UDP Conn Open";
  } else {
    reportFailedStep("UDP");
  }
  setNonBlocking(udpSocket);

  lastSendResult = connectBefore(tcpSocket, serverAddress, deadline);
  if (lastSendResult != 0) {
    reportFailedStep("TCP");
  }

  const std::string login =
      buildLoginMessage(clientId, preferences.userID,
                        loginDigest(clientId, preferences.userID, preferences.password));
  tcpTxMark = "Tx";
  lastSendResult = sendStreamMessage(login);
  if (lastSendResult > 0) {
    connected = 1;
    takeMultiplayerAircraft();  // handed back to another plug-in while no session was open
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
    handOverAircraftAskedFor();
  }
  if (planePathOverridden) {
    setPlanePathOverride(0);
  }
  return 1;
}

}  // namespace skyweave
