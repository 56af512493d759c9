#include "support/loopback_server.h"
#include "support/socket_address.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace skyweave::testing {
namespace {

void setNonBlocking(int socket) { fcntl(socket, F_SETFL, fcntl(socket, F_GETFL, 0) | O_NONBLOCK); }

}  // namespace

LoopbackServer::LoopbackServer() {
  // Bind TCP to a free port, then UDP to the same number; retry on the rare clash.
  for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackAddress(0);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0) {
      throw std::runtime_error("loopback listener");
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    const int candidate = ntohs(address.sin_port);
    udp_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in udpAddress = loopbackAddress(candidate);
    if (bind(udp_, reinterpret_cast<sockaddr*>(&udpAddress), sizeof udpAddress) == 0) {
      port_ = candidate;
    } else {
      close(udp_);
      close(listener_);
    }
  }
  if (port_ == 0) {
    throw std::runtime_error("no free loopback port for TCP and UDP");
  }
  setNonBlocking(listener_);
  setNonBlocking(udp_);
}

LoopbackServer::~LoopbackServer() {
  for (int socket : {client_, udp_, listener_}) {
    if (socket >= 0) {
      close(socket);
    }
  }
}

std::string LoopbackServer::setting() const { return "127.0.0.1:" + std::to_string(port_); }

bool LoopbackServer::acceptPending() {
  if (client_ >= 0 && closed_) {  // the client hung up: wait for its next connection
    close(client_);
    client_ = -1;
  }
  if (client_ < 0) {
    client_ = accept(listener_, nullptr, nullptr);
    if (client_ >= 0) {
      setNonBlocking(client_);
      closed_ = false;
      reset_ = false;
    }
  }
  return client_ >= 0;
}

std::string LoopbackServer::readStream() {
  std::string received;
  if (!acceptPending()) {
    return received;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t count = recv(client_, buffer, sizeof buffer, 0);
    if (count > 0) {
      received.append(buffer, static_cast<std::size_t>(count));
    } else {
      if (count == 0) {
        closed_ = true;
      }
      if (count < 0 && errno == ECONNRESET) {
        reset_ = true;
        closed_ = true;
      }
      break;
    }
  }
  return received;
}

std::vector<std::string> LoopbackServer::readDatagrams() {
  std::vector<std::string> datagrams;
  char buffer[2048];
  for (;;) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t count =
        recvfrom(udp_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (count < 0) {
      break;
    }
    peer_ = from;
    havePeer_ = true;
    datagrams.emplace_back(buffer, static_cast<std::size_t>(count));
  }
  return datagrams;
}

void LoopbackServer::sendStream(const std::string& bytes) {
  if (!acceptPending() || send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
                              static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("stream send to the plug-in failed");
  }
}

void LoopbackServer::sendDatagram(const std::string& bytes) {
  if (!havePeer_) {
    throw std::runtime_error("no datagram from the plug-in yet: its port is unknown");
  }
  sendto(udp_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&peer_),
         sizeof peer_);
}

void LoopbackServer::sendDatagramFromAnotherPort(const std::string& bytes) {
  if (!havePeer_) {
    throw std::runtime_error("no datagram from the plug-in yet: its port is unknown");
  }
  const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
  sendto(stranger, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&peer_),
         sizeof peer_);
  close(stranger);
}

bool LoopbackServer::streamClosed() {
  readStream();
  return closed_;
}

bool LoopbackServer::streamReset() {
  readStream();
  return reset_;
}

bool LoopbackServer::pollUntil(const std::function<bool()>& done,
                               const std::function<void()>& step, int maxSteps) {
  for (int i = 0; i < maxSteps; ++i) {
    if (done()) {
      return true;
    }
    step();
  }
  return done();
}

}  // namespace skyweave::testing
