/*
 * A test server on the loopback address that listens for TCP and receives UDP on one port number,
 * for the plug-in under test to talk to. All sockets are non-blocking and share one io_context, so
 * each read takes only what has already arrived and returns; tests repeat reads through pollUntil.
 * acceptPending accepts the TCP client lazily, and closed_ and reset_ record how that connection
 * ended. Datagram replies go to the endpoint of the last received datagram, so the plug-in must
 * send one first.
 */
#include "support/loopback_server.h"

#include <asio.hpp>
#include <optional>
#include <stdexcept>

namespace skyweave::testing {

using asio::ip::tcp;
using asio::ip::udp;

// Keeps the asio types out of the header; client stays empty until a connection is accepted, and
// peer until a datagram arrives.
struct LoopbackServer::Sockets {
  asio::io_context io;
  tcp::acceptor listener{io};
  udp::socket datagrams{io};
  std::optional<tcp::socket> client;
  std::optional<udp::endpoint> peer;
};

LoopbackServer::LoopbackServer() : sockets_(std::make_unique<Sockets>()) {
  const asio::ip::address loopback = asio::ip::address_v4::loopback();
  // Bind TCP to a free port, then UDP to the same number; retry on the rare clash.
  for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
    tcp::acceptor listener(sockets_->io, tcp::endpoint(loopback, 0));
    const unsigned short candidate = listener.local_endpoint().port();
    udp::socket datagrams(sockets_->io, udp::v4());
    asio::error_code error;
    datagrams.bind(udp::endpoint(loopback, candidate), error);
    if (!error) {
      sockets_->listener = std::move(listener);
      sockets_->datagrams = std::move(datagrams);
      port_ = candidate;
    }
  }
  if (port_ == 0) {
    throw std::runtime_error("no free loopback port for TCP and UDP");
  }
  // Non-blocking sockets make accept and reads return would_block instead of waiting for the
  // plug-in.
  sockets_->listener.non_blocking(true);
  sockets_->datagrams.non_blocking(true);
}

LoopbackServer::~LoopbackServer() = default;

std::string LoopbackServer::setting() const { return "127.0.0.1:" + std::to_string(port_); }

bool LoopbackServer::acceptPending() {
  std::optional<tcp::socket>& client = sockets_->client;
  // A closed connection is dropped only here, so closed_ stays true until a new client is
  // accepted.
  if (client && closed_) {  // the client hung up: wait for its next connection
    client.reset();
  }
  if (!client) {
    asio::error_code error;
    tcp::socket accepted = sockets_->listener.accept(error);
    if (!error) {
      accepted.non_blocking(true);
      client.emplace(std::move(accepted));
      closed_ = false;
      reset_ = false;
    }
  }
  return client.has_value();
}

std::string LoopbackServer::readStream() {
  std::string received;
  if (!acceptPending()) {
    return received;
  }
  char buffer[4096];
  // Reads until any error; would_block ends the loop once the queued bytes are taken, while eof
  // and connection_reset also mark the connection closed.
  for (;;) {
    asio::error_code error;
    const std::size_t count = sockets_->client->read_some(asio::buffer(buffer), error);
    received.append(buffer, count);
    if (error == asio::error::eof) {
      closed_ = true;
    } else if (error == asio::error::connection_reset) {
      reset_ = true;
      closed_ = true;
    }
    if (error) break;
  }
  return received;
}

std::vector<std::string> LoopbackServer::readDatagrams() {
  std::vector<std::string> datagrams;
  char buffer[2048];
  for (;;) {
    udp::endpoint from;
    asio::error_code error;
    const std::size_t count =
        sockets_->datagrams.receive_from(asio::buffer(buffer), from, 0, error);
    if (error) {
      break;
    }
    // The last sender becomes the reply target.
    sockets_->peer = from;
    datagrams.emplace_back(buffer, count);
  }
  return datagrams;
}

void LoopbackServer::sendStream(const std::string& bytes) {
  asio::error_code error;
  // A short send counts as a failure, like a missing client.
  if (!acceptPending() || sockets_->client->send(asio::buffer(bytes), 0, error) != bytes.size()) {
    throw std::runtime_error("stream send to the plug-in failed");
  }
}

void LoopbackServer::sendDatagram(const std::string& bytes) {
  if (!sockets_->peer) {
    throw std::runtime_error("no datagram from the plug-in yet: its port is unknown");
  }
  asio::error_code ignored;
  sockets_->datagrams.send_to(asio::buffer(bytes), *sockets_->peer, 0, ignored);
}

namespace {

void sendFrom(asio::io_context& io, const asio::ip::address& address,
              const std::optional<udp::endpoint>& peer, const std::string& bytes) {
  if (!peer) {
    throw std::runtime_error("no datagram from the plug-in yet: its port is unknown");
  }
  // A fresh socket bound to port 0 sends from a source port other than the server's, so the
  // plug-in sees an unexpected sender.
  udp::socket sender(io, udp::endpoint(address, 0));
  asio::error_code ignored;
  sender.send_to(asio::buffer(bytes), *peer, 0, ignored);
}

}  // namespace

void LoopbackServer::sendDatagramFromAnotherPort(const std::string& bytes) {
  sendFrom(sockets_->io, asio::ip::address_v4::loopback(), sockets_->peer, bytes);
}

void LoopbackServer::sendDatagramFromAnotherAddress(const std::string& bytes) {
  // This address lies in the loopback range but differs from the server's.
  sendFrom(sockets_->io, asio::ip::make_address("127.0.0.2"), sockets_->peer, bytes);
}

bool LoopbackServer::streamClosed() {
  // Reads first, so an end of stream already queued is noticed.
  readStream();
  return closed_;
}

bool LoopbackServer::streamReset() {
  readStream();
  return reset_;
}

bool LoopbackServer::pollUntil(const std::function<bool()>& done, const std::function<void()>& step,
                               int maxSteps) {
  // done is checked before each step and once after the last, so at most maxSteps steps run and a
  // condition met by the final step still counts.
  for (int i = 0; i < maxSteps; ++i) {
    if (done()) {
      return true;
    }
    step();
  }
  return done();
}

}  // namespace skyweave::testing
