#include "tcp_connection.h"

#include <asio/post.hpp>
#include <asio/write.hpp>

namespace skyweave::server {

TcpConnection::TcpConnection(asio::ip::tcp::socket socket, ConnectionId id,
                             ConnectionEvents& events, std::size_t maxLineBytes,
                             std::size_t maxOutputBytes)
    : socket_(std::move(socket)),
      id_(id),
      events_(events),
      lines_(maxLineBytes),
      maxOutputBytes_(maxOutputBytes),
      closeTimer_(socket_.get_executor()) {
  std::error_code ignored;
  socket_.set_option(asio::socket_base::send_buffer_size(kSendBufferBytes), ignored);
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
}

void TcpConnection::start() {
  socket_.non_blocking(true);  // write_some in send() must never wait for a slow reader
  read();
}

void TcpConnection::read() {
  socket_.async_read_some(
      asio::buffer(readBuffer_), [self = shared_from_this()](std::error_code error, std::size_t n) {
        if (self->closing_) return;
        if (error) {
          self->drop(error == asio::error::eof ? "stream closed by the client"
                                               : "stream error: " + error.message());
          return;
        }
        const bool framed = self->lines_.feed(
            std::string_view(self->readBuffer_.data(), n), [&](std::string_view line) {
              return !self->closing_ && self->events_.lineReceived(self->id_, line);
            });
        if (!framed) {
          self->drop("line longer than the limit of " +
                     std::to_string(self->lines_.maxLineBytes()) + " bytes");
          return;
        }
        if (!self->closing_) self->read();
      });
}

// Writes at once what the socket takes; only the rest waits in the bounded queue.
void TcpConnection::send(std::string_view text) {
  if (closing_) return;
  if (writing_.empty()) {
    std::error_code error;
    const std::size_t written = socket_.write_some(asio::buffer(text), error);
    if (error && error != asio::error::would_block) {
      drop("stream error: " + error.message());
      return;
    }
    text.remove_prefix(written);
    if (text.empty()) return;
  }
  if (queued_.size() + writing_.size() + text.size() > maxOutputBytes_) {
    drop("slow reader: more than " + std::to_string(maxOutputBytes_) +
         " bytes of output waiting");
    return;
  }
  queued_.append(text);
  if (writing_.empty()) write();
}

void TcpConnection::write() {
  writing_.swap(queued_);
  asio::async_write(socket_, asio::buffer(writing_),
                    [self = shared_from_this()](std::error_code error, std::size_t) {
                      self->writing_.clear();
                      if (error) {
                        if (!self->closing_) self->drop("stream error: " + error.message());
                        return;
                      }
                      if (!self->queued_.empty()) {
                        self->write();
                      } else if (self->closing_) {
                        self->shutDown();
                      }
                    });
}

// The owner hears of it from the event loop, never from inside a call it is making.
void TcpConnection::drop(std::string reason) {
  closing_ = true;
  queued_.clear();
  std::error_code ignored;
  socket_.close(ignored);
  asio::post(socket_.get_executor(), [self = shared_from_this(), reason = std::move(reason)] {
    self->events_.connectionLost(self->id_, reason);
  });
}

void TcpConnection::close() {
  if (closing_) return;
  closing_ = true;
  if (writing_.empty()) {
    shutDown();
    return;
  }
  closeTimer_.expires_after(kCloseFlushTimeout);
  closeTimer_.async_wait([self = shared_from_this()](std::error_code error) {
    if (!error) self->shutDown();
  });
}

void TcpConnection::shutDown() {
  std::error_code ignored;
  closeTimer_.cancel();
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace skyweave::server
