// Windows Sockets 2.2: started by the plug-in (WSAStartup), error conditions from
// WSAGetLastError, closesocket and ioctlsocket in place of close and fcntl.
#include "link/sockets.h"

namespace skyweave {

bool startSockets() {
  WSADATA data{};
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void stopSockets() { WSACleanup(); }

SocketCondition lastSocketCondition() {
  switch (WSAGetLastError()) {
    case WSAECONNRESET:
      return SocketCondition::ConnectionReset;
    case WSAENETDOWN:
      return SocketCondition::NetworkDown;
    case WSAEFAULT:
      return SocketCondition::BadAddress;
    case WSAEINVAL:
      return SocketCondition::InvalidArgument;
    case WSAENOTCONN:
      return SocketCondition::NotConnected;
    case WSAESHUTDOWN:
      return SocketCondition::ShutDown;
    case WSAEMSGSIZE:
      return SocketCondition::MessageTooLong;
    case WSAECONNABORTED:
      return SocketCondition::ConnectionAborted;
    default:
      return SocketCondition::Other;
  }
}

Socket openSocket(int type, int protocol) { return socket(AF_INET, type, protocol); }

void closeSocket(Socket socket) { closesocket(socket); }

void setNonBlocking(Socket socket) {
  u_long nonBlocking = 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
}

// The wait is a select() on the socket's write and exception sets: WSAPoll does not report a
// refused connection on Windows 10 before version 2004, where a refusal would wait the whole
// bound; select reports it on every version.
int connectBefore(Socket socket, const sockaddr_in& address, Deadline deadline) {
  setNonBlocking(socket);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return 0;
  }
  if (WSAGetLastError() != WSAEWOULDBLOCK) {
    return -1;
  }
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket, &writable);
  FD_SET(socket, &failed);
  const int waitMilliseconds = millisecondsUntil(deadline);
  timeval wait{waitMilliseconds / 1000, (waitMilliseconds % 1000) * 1000};
  const int ready = select(0, nullptr, &writable, &failed, &wait);
  if (ready <= 0) {
    if (ready == 0) WSASetLastError(WSAETIMEDOUT);
    return -1;
  }
  int error = 0;
  int length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
    return -1;
  }
  if (error != 0 || FD_ISSET(socket, &failed)) {
    WSASetLastError(error != 0 ? error : WSAECONNREFUSED);
    return -1;
  }
  return 0;
}

int sendOnStream(Socket socket, std::string_view bytes) {
  return send(socket, bytes.data(), static_cast<int>(bytes.size()), 0);
}

int sendDatagram(Socket socket, std::string_view bytes, const sockaddr_in& address) {
  return sendto(socket, bytes.data(), static_cast<int>(bytes.size()), 0,
                reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

int receiveArrived(Socket socket, char* buffer, std::size_t size) {
  return recv(socket, buffer, static_cast<int>(size), 0);  // the session's sockets never block
}

int receiveDatagram(Socket socket, char* buffer, std::size_t size, sockaddr_in& from) {
  int length = sizeof from;
  return recvfrom(socket, buffer, static_cast<int>(size), 0, reinterpret_cast<sockaddr*>(&from),
                  &length);
}

void shutDownSending(Socket socket) { shutdown(socket, SD_SEND); }

int waitForSockets(SocketWait* waits, std::size_t count, int timeoutMilliseconds) {
  if (count == 0) {  // WSAPoll refuses an empty set instead of waiting
    Sleep(static_cast<DWORD>(timeoutMilliseconds));
    return 0;
  }
  return WSAPoll(waits, static_cast<ULONG>(count), timeoutMilliseconds);
}

}  // namespace skyweave
