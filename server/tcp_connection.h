// One client's TCP stream: reads lines with a bound on their length, and writes queued text
// with a bound on how far the client may fall behind. Slow or misbehaving clients are dropped
// without holding up anyone else.
#pragma once

#include <array>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "line_reader.h"
#include "relay_output.h"

namespace skyweave::server {

// What a connection reports to its owner. Both are called from the connection's own handlers,
// never from inside send(), so the owner may change its state freely.
class ConnectionEvents {
 public:
  virtual ~ConnectionEvents() = default;
  // Returns false when the connection has been closed meanwhile (no more lines wanted).
  virtual bool lineReceived(ConnectionId connection, std::string_view line) = 0;
  virtual void connectionLost(ConnectionId connection, std::string_view reason) = 0;
};

class TcpConnection : public std::enable_shared_from_this<TcpConnection> {
 public:
  // How long a closing connection may take to hand over the text queued before it closed.
  static constexpr std::chrono::seconds kCloseFlushTimeout{5};
  // The system's send buffer for the stream. Kept small so that what a slow reader holds up is
  // mostly our own bounded queue, and thousands of clients cost little memory.
  static constexpr int kSendBufferBytes = 64 * 1024;

  TcpConnection(asio::ip::tcp::socket socket, ConnectionId id, ConnectionEvents& events,
                std::size_t maxLineBytes, std::size_t maxOutputBytes);

  void start();
  // Queues text. Past maxOutputBytes of unsent text the connection is dropped and reported
  // lost (later, from the event loop).
  void send(std::string_view text);
  // Stops reading and closes once the queued text is written (or kCloseFlushTimeout passed).
  // Nothing is reported to the owner afterwards.
  void close();

 private:
  void read();
  void write();
  void drop(std::string reason);
  void shutDown();

  asio::ip::tcp::socket socket_;
  ConnectionId id_;
  ConnectionEvents& events_;
  LineReader lines_;
  std::size_t maxOutputBytes_;
  std::array<char, 4096> readBuffer_;
  std::string queued_;   // not yet handed to the socket
  std::string writing_;  // handed to the socket, in flight
  bool closing_ = false; // close() was called or the connection was dropped
  asio::steady_timer closeTimer_;
};

}  // namespace skyweave::server
