// One client's TCP stream: reads lines with a bound on their length, pausing while its client is
// over its line rate, and writes queued text with a bound on how far the client may fall behind.
// Slow or misbehaving clients are dropped without holding up anyone else.
#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "line_reader.h"
#include "output_queue.h"
#include "relay_output.h"
#include "tcp_round_trip.h"
#include "token_bucket.h"

namespace skyweave::server {

enum class StreamLoss { ClosedByClient, Error, LineTooLong, SlowReader };

// What a connection reports to its owner, always from the connection's own handlers, never from
// inside queue(), flush() or close(), so the owner may change its state freely.
class ConnectionEvents {
 public:
  virtual ~ConnectionEvents() = default;
  // Returns false when the connection has been closed meanwhile (no more lines wanted).
  virtual bool lineReceived(ConnectionId connection, std::string_view line) = 0;
  // After the lines of one read: how long to leave the stream unread.
  virtual Clock::duration readPause(ConnectionId connection) = 0;
  virtual void connectionLost(ConnectionId connection, StreamLoss loss,
                              std::string_view reason) = 0;
};

class TcpConnection : public std::enable_shared_from_this<TcpConnection> {
 public:
  // How long a closing connection may take to hand over the text queued before it closed.
  static constexpr std::chrono::seconds kCloseFlushTimeout{5};
  // The system's send buffer for the stream. Kept small so that what a slow reader holds up is
  // mostly our own bounded queue, and thousands of clients cost little memory.
  static constexpr int kSendBufferBytes = 64 * 1024;
  // A link that died without a word is noticed after kKeepAliveIdle without traffic and
  // kKeepAliveProbes unanswered probes kKeepAliveInterval apart; unacknowledged text gives up
  // after as long.
  static constexpr std::chrono::seconds kKeepAliveIdle{15};
  static constexpr std::chrono::seconds kKeepAliveInterval{5};
  static constexpr int kKeepAliveProbes = 3;

  // readBuffer is shared by every connection of the event loop: each read is framed at once.
  TcpConnection(asio::ip::tcp::socket socket, ConnectionId id, ConnectionEvents& events,
                std::span<char> readBuffer, std::size_t maxLineBytes, std::size_t maxOutputBytes);

  void start();
  // Queues text for the next flush(). Past maxOutputBytes of unsent text the connection is
  // dropped and reported lost (later, from the event loop). Returns true when the owner should
  // schedule a flush: the queue was empty and no write is under way.
  bool queue(std::string_view text);
  // Writes what the socket takes now; the rest goes out when the socket is ready for it.
  void flush();
  bool textWaiting() const { return !output_.empty(); }
  // The least round-trip time the system measured on the stream, when it has one.
  std::optional<std::chrono::microseconds> leastRoundTrip() {
    return server::leastRoundTrip(socket_.native_handle());
  }
  // Stops reading and closes once the queued text is written (or kCloseFlushTimeout passed).
  // Nothing is reported to the owner afterwards.
  void close();

 private:
  void waitForInput();
  void readInput();
  void waitUntilWritable();
  void drop(StreamLoss loss, std::string reason);
  void shutDown();

  asio::ip::tcp::socket socket_;
  ConnectionId id_;
  ConnectionEvents& events_;
  std::span<char> readBuffer_;
  LineReader lines_;
  OutputQueue output_;
  bool writeWaiting_ = false;  // the socket's buffer was full; waiting until it takes more
  bool closing_ = false;       // close() was called or the connection was dropped
  asio::steady_timer timer_;   // a read pause, or the time-out of a close
};

}  // namespace skyweave::server
