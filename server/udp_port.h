// The server's UDP socket, read and written in batches (recvmmsg/sendmmsg on the native
// handle): one system call moves up to kBatchSize datagrams in and up to kSendChunk out.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "relay_output.h"

namespace skyweave::server {

class UdpPort {
 public:
  static constexpr int kBatchSize = 64;
  static constexpr std::size_t kDatagramBytes = 1500;  // a client reads at most 1400
  // A wake-up reads at most this many batches, then lets the rest of the loop run.
  static constexpr int kBatchesPerWake = 8;
  // How long a report waited in the socket (the system stamps its arrival) tells whether the
  // server keeps up. Past kBacklogAge it is falling behind and far slots are thinned out (a
  // server that merely lost its core for a moment catches up sooner than that); a report older
  // than kStaleAge is marked stale: its sender's next one is already queued, so the relay only
  // notes its position.
  static constexpr std::chrono::milliseconds kBacklogAge{50};
  static constexpr std::chrono::milliseconds kStaleAge{100};
  static constexpr int kSendChunk = 1024;
  static constexpr int kSocketBufferBytes = 8 * 1024 * 1024;

  // Called with each batch in arrival order; backlogged when its oldest report waited longer
  // than kBacklogAge.
  using BatchHandler = std::function<void(std::span<const ReceivedDatagram>, bool backlogged)>;

  explicit UdpPort(asio::ip::udp::socket socket);

  void start(BatchHandler handler);
  // Queues one datagram per destination (slot number, then body). They go out together once the
  // event loop's current handler returns, or after the batch being read.
  void queue(std::string_view body, std::span<const DatagramDestination> destinations);

  std::uint64_t oversizeDropped() const { return oversizeDropped_; }
  std::uint64_t sendFailures() const { return sendFailures_; }

 private:
  void waitForDatagrams();
  void readBatches();
  void flush();

  asio::ip::udp::socket socket_;
  BatchHandler handler_;

  // Receiving.
  std::vector<std::array<char, kDatagramBytes>> buffers_;
  std::vector<iovec> receiveVectors_;
  std::vector<sockaddr_storage> sources_;
  std::vector<std::array<char, CMSG_SPACE(sizeof(timespec))>> controls_;
  std::vector<mmsghdr> receiveHeaders_;
  std::vector<ReceivedDatagram> received_;

  // Sending: bodies are copied once into arena_; each datagram is the slot prefix and a body.
  struct Outgoing {
    std::size_t bodyOffset;
    std::size_t bodySize;
    std::size_t tailOffset;
    std::size_t tailSize;
    sockaddr_storage address;
    socklen_t addressSize;
    int slot;
  };
  std::string arena_;
  std::vector<Outgoing> outgoing_;
  std::vector<std::array<iovec, 3>> sendVectors_;
  std::vector<mmsghdr> sendHeaders_;
  bool flushPosted_ = false;

  std::uint64_t oversizeDropped_ = 0;
  std::uint64_t sendFailures_ = 0;
};

}  // namespace skyweave::server
