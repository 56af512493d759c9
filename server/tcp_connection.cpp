/*
 * Drives one client's TCP stream on the event loop. A readiness wait leads to a non-blocking
 * read_some, whose bytes go straight into the line reader, and each line reaches the owner through
 * ConnectionEvents. After each read, the owner's readPause decides whether the timer holds off the
 * next wait. Output goes into the bounded OutputQueue and is drained by non-blocking write_some,
 * with a wait for writability when the socket is full. closing_ is the flag every handler checks:
 * drop() sets it and reports the loss once, through a posted handler, while close() sets it,
 * flushes, and shuts down when the queue is empty or kCloseFlushTimeout fires.
 */
#include "tcp_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <asio/post.hpp>

namespace skyweave::server {

TcpConnection::TcpConnection(asio::ip::tcp::socket socket, ConnectionId id,
                             ConnectionEvents& events, std::span<char> readBuffer,
                             std::size_t maxLineBytes, std::size_t maxOutputBytes)
    : socket_(std::move(socket)),
      id_(id),
      events_(events),
      readBuffer_(readBuffer),
      lines_(maxLineBytes),
      output_(maxOutputBytes),
      timer_(socket_.get_executor()) {
  // Failures of these options are ignored: the stream still works without them, only with looser
  // bounds.
  std::error_code ignored;
  socket_.non_blocking(true, ignored);  // a write must never wait for a slow reader
  socket_.set_option(asio::socket_base::send_buffer_size(kSendBufferBytes), ignored);
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  socket_.set_option(asio::socket_base::keep_alive(true), ignored);
  const int fd = socket_.native_handle();
  const int idle = static_cast<int>(kKeepAliveIdle.count());
  const int interval = static_cast<int>(kKeepAliveInterval.count());
  const int probes = kKeepAliveProbes;
  // TCP_USER_TIMEOUT takes milliseconds: with 15 s idle, 5 s interval and 3 probes this is 1000 ×
  // (15 + 5 × 3) = 30000 ms, the same time keepalive takes to give up.
  const unsigned userTimeoutMs = 1000u * static_cast<unsigned>(idle + interval * probes);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

// Must be called once the connection is held by a shared_ptr, because the wait captures
// shared_from_this().
void TcpConnection::start() { waitForInput(); }

void TcpConnection::waitForInput() {
  socket_.async_wait(asio::ip::tcp::socket::wait_read,
                     [self = shared_from_this()](std::error_code error) {
                       // A close() or drop() made while the wait was pending must not lead to a
                       // read or a second report.
                       if (self->closing_) return;
                       if (error) {
                         self->drop(StreamLoss::Error, "stream error: " + error.message());
                         return;
                       }
                       self->readInput();
                     });
}

// One read, framed at once, then a pause if the client has spent its line budget.
void TcpConnection::readInput() {
  std::error_code error;
  const std::size_t n =
      socket_.read_some(asio::buffer(readBuffer_.data(), readBuffer_.size()), error);
  // A readiness wake-up can find nothing to read; the read then only arms a new wait.
  if (error == asio::error::would_block || error == asio::error::try_again) {
    waitForInput();
    return;
  }
  if (error) {
    if (error == asio::error::eof) {
      drop(StreamLoss::ClosedByClient, "stream closed by the client");
    } else {
      drop(StreamLoss::Error, "stream error: " + error.message());
    }
    return;
  }
  // The callback stops delivering lines once the owner returns false or the connection is closing,
  // so the rest of this read is discarded. A false result from feed is taken as a line over the
  // limit.
  const bool framed = lines_.feed(
      std::string_view(readBuffer_.data(), n),
      [this](std::string_view line) { return !closing_ && events_.lineReceived(id_, line); });
  if (!framed) {
    drop(StreamLoss::LineTooLong,
         "line longer than the limit of " + std::to_string(lines_.maxLineBytes()) + " bytes");
    return;
  }
  // The owner may have closed the connection from inside lineReceived; no new wait may be armed
  // then.
  if (closing_) return;
  const Clock::duration pause = events_.readPause(id_);
  if (pause <= Clock::duration::zero()) {
    waitForInput();
    return;
  }
  // The timer is shared with close(); drop() and shutDown() cancel it, and the handler also checks
  // closing_.
  timer_.expires_after(pause);
  timer_.async_wait([self = shared_from_this()](std::error_code timerError) {
    if (!timerError && !self->closing_) self->waitForInput();
  });
}

// A reader is slow when the system will not take its text, not when the text only waits for its
// turn to be written: a queue at its cap is written at once before the reader is judged.
bool TcpConnection::queue(std::string_view text) {
  if (closing_) return false;
  // True only when nothing is queued and no write wait is pending, meaning no flush is on its way
  // yet.
  const bool wasIdle = output_.empty() && !writeWaiting_;
  if (output_.append(text)) return wasIdle;
  // On a full queue, what the socket takes now is written and the append retried. flush() can
  // itself drop the connection, hence the check that follows.
  flush();
  if (closing_) return false;
  if (!output_.append(text)) {
    drop(StreamLoss::SlowReader, "slow reader: more than " + std::to_string(output_.capBytes()) +
                                     " bytes of output waiting");
  }
  return false;  // it had text waiting for its turn already
}

void TcpConnection::flush() {
  // A pending write wait calls flush() itself when the socket is ready. A closed socket means
  // drop() or shutDown() already ran.
  if (writeWaiting_ || !socket_.is_open()) return;
  while (!output_.empty()) {
    std::error_code error;
    const std::size_t written = socket_.write_some(asio::buffer(output_.waiting()), error);
    if (error == asio::error::would_block || error == asio::error::try_again) {
      waitUntilWritable();
      return;
    }
    if (error) {
      drop(StreamLoss::Error, "stream error: " + error.message());
      return;
    }
    output_.consume(written);
  }
  // For a close(): the queue has drained, so the stream is shut down now rather than at the
  // time-out.
  if (closing_) shutDown();
}

void TcpConnection::waitUntilWritable() {
  writeWaiting_ = true;
  socket_.async_wait(asio::ip::tcp::socket::wait_write,
                     [self = shared_from_this()](std::error_code error) {
                       // Cleared even on error so that later flushes are not blocked. An error,
                       // such as the wait being cancelled when the socket closes, writes nothing.
                       self->writeWaiting_ = false;
                       if (!error) self->flush();
                     });
}

// The owner hears of it from the event loop, never from inside a call it is making; and not at
// all when it closed the connection itself.
void TcpConnection::drop(StreamLoss loss, std::string reason) {
  // Only the first drop reports, and none after close().
  const bool report = !closing_;
  closing_ = true;
  output_.clear();
  std::error_code ignored;
  timer_.cancel();
  socket_.close(ignored);
  if (!report) return;
  // Posting keeps the callback off the caller's stack. The captured self keeps the connection
  // alive until the callback runs.
  asio::post(socket_.get_executor(), [self = shared_from_this(), loss, reason = std::move(reason)] {
    self->events_.connectionLost(self->id_, loss, reason);
  });
}

void TcpConnection::close() {
  if (closing_) return;
  closing_ = true;
  if (output_.empty()) {
    shutDown();
    return;
  }
  // Armed before flush(), so that a flush which empties the queue at once cancels it in
  // shutDown().
  timer_.expires_after(kCloseFlushTimeout);
  timer_.async_wait([self = shared_from_this()](std::error_code error) {
    // An error here means the timer was cancelled, by shutDown() or drop(), so nothing is left to
    // do.
    if (!error) self->shutDown();
  });
  flush();
}

void TcpConnection::shutDown() {
  std::error_code ignored;
  timer_.cancel();
  output_.clear();
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace skyweave::server
