/*
 * Moves the server's UDP datagrams in batches on the native socket. Each readiness wake-up reads
 * up to kBatchesPerWake batches with recvmmsg. Each batch goes to the handler as views into the
 * receive buffers, with an age taken from the kernel's arrival stamp, and then whatever the
 * handler queued is flushed. queue() copies each body and tail once into arena_ and records one
 * Outgoing per destination. flush() sends these with sendmmsg in chunks and then empties both. The
 * first queue() call also posts a flush, so that datagrams queued outside a read go out once the
 * current handler returns.
 */
#include "udp_port.h"

#include <asio/post.hpp>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "wire/vocabulary.h"

namespace skyweave::server {

namespace {

// "1" to "19", so a datagram's prefix needs no formatting.
const std::array<std::string, kSlotCount> kSlotPrefixes = [] {
  // Built once. flush() indexes this array by slot, so a slot must lie in [0, kSlotCount).
  std::array<std::string, kSlotCount> prefixes;
  for (int slot = 0; slot < kSlotCount; ++slot) prefixes[slot] = std::to_string(slot);
  return prefixes;
}();

// Real time, not steady time: the kernel's SCM_TIMESTAMPNS stamp is on the real-time clock, so the
// age is a difference on one clock.
std::chrono::nanoseconds realTimeNow() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// When the system took the datagram in; now if it did not say.
std::chrono::nanoseconds arrivalOf(msghdr& header, std::chrono::nanoseconds now) {
  // The stamp is present only because the constructor turned on SO_TIMESTAMPNS.
  for (cmsghdr* control = CMSG_FIRSTHDR(&header); control != nullptr;
       control = CMSG_NXTHDR(&header, control)) {
    if (control->cmsg_level == SOL_SOCKET && control->cmsg_type == SCM_TIMESTAMPNS) {
      timespec stamp;
      // Copied out, because the control data need not be aligned for a timespec.
      std::memcpy(&stamp, CMSG_DATA(control), sizeof stamp);
      return std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
    }
  }
  // Falling back to now gives an age of zero, so the datagram counts as neither stale nor
  // backlogged.
  return now;
}

void growSocketBuffer(int fd, int option, int forcedOption, int bytes) {
  // As root the forced variant passes the system's cap; otherwise the cap applies.
  if (setsockopt(fd, SOL_SOCKET, forcedOption, &bytes, sizeof bytes) != 0) {
    // If this fails too, the socket keeps the size it had.
    setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof bytes);
  }
}

}  // namespace

UdpPort::UdpPort(asio::ip::udp::socket socket)
    : socket_(std::move(socket)),
      buffers_(kBatchSize),
      receiveVectors_(kBatchSize),
      sources_(kBatchSize),
      controls_(kBatchSize),
      receiveHeaders_(kBatchSize),
      sendVectors_(kSendChunk),
      sendHeaders_(kSendChunk) {
  socket_.native_non_blocking(true);
  const int on = 1;
  setsockopt(socket_.native_handle(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  growSocketBuffer(socket_.native_handle(), SO_RCVBUF, SO_RCVBUFFORCE, kSocketBufferBytes);
  growSocketBuffer(socket_.native_handle(), SO_SNDBUF, SO_SNDBUFFORCE, kSocketBufferBytes);
  // Reserved to a full batch, so filling received_ never reallocates.
  received_.reserve(kBatchSize);
}

void UdpPort::start(BatchHandler handler) {
  handler_ = std::move(handler);
  waitForDatagrams();
}

void UdpPort::waitForDatagrams() {
  socket_.async_wait(asio::ip::udp::socket::wait_read, [this](std::error_code error) {
    if (error) return;  // the socket was closed
    readBatches();
    // Re-armed after every wake-up; datagrams left after kBatchesPerWake batches make the socket
    // readable again at once.
    waitForDatagrams();
  });
}

void UdpPort::readBatches() {
  for (int pass = 0; pass < kBatchesPerWake; ++pass) {
    for (int i = 0; i < kBatchSize; ++i) {
      // Rebuilt on each pass, because recvmmsg rewrites msg_namelen, msg_controllen and msg_flags.
      receiveVectors_[i] = {buffers_[i].data(), kDatagramBytes};
      receiveHeaders_[i] = {};
      receiveHeaders_[i].msg_hdr.msg_iov = &receiveVectors_[i];
      receiveHeaders_[i].msg_hdr.msg_iovlen = 1;
      receiveHeaders_[i].msg_hdr.msg_name = &sources_[i];
      receiveHeaders_[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
      receiveHeaders_[i].msg_hdr.msg_control = controls_[i].data();
      receiveHeaders_[i].msg_hdr.msg_controllen = controls_[i].size();
    }
    const int count = recvmmsg(socket_.native_handle(), receiveHeaders_.data(), kBatchSize,
                               MSG_DONTWAIT, nullptr);
    if (count <= 0) return;  // nothing left (EAGAIN) or an error the next wake-up sees again
    received_.clear();
    const std::chrono::nanoseconds now = realTimeNow();
    // Takes the largest age in the batch. For example, ages of 10, 60 and 20 ms give 60 ms, which
    // is past kBacklogAge of 50 ms, so the batch is reported as backlogged.
    std::chrono::nanoseconds oldest{0};
    for (int i = 0; i < count; ++i) {
      mmsghdr& header = receiveHeaders_[i];
      // A datagram over kDatagramBytes is cut by the kernel and flagged MSG_TRUNC. It is counted
      // and skipped, so received_ can hold fewer than count.
      if ((header.msg_hdr.msg_flags & MSG_TRUNC) != 0) {
        ++oversizeDropped_;
        continue;
      }
      const std::chrono::nanoseconds age = now - arrivalOf(header.msg_hdr, now);
      oldest = std::max(oldest, age);
      ReceivedDatagram datagram{
          std::string_view(buffers_[i].data(), header.msg_len), {}, age > kStaleAge, age};
      std::memcpy(datagram.source.data(), &sources_[i], header.msg_hdr.msg_namelen);
      datagram.source.resize(header.msg_hdr.msg_namelen);
      received_.push_back(datagram);
    }
    handler_(received_, oldest > kBacklogAge);
    // Replies queued by the handler leave before the next batch is read.
    flush();
    // A short batch means the socket had no more datagrams waiting.
    if (count < kBatchSize) return;
  }
}

void UdpPort::queue(std::string_view body, std::span<const DatagramDestination> destinations) {
  // However many calls come in, only one flush is posted; flush() clears the flag. A posted flush
  // that finds the queue already sent does nothing.
  if (!flushPosted_) {
    flushPosted_ = true;
    asio::post(socket_.get_executor(), [this] { flush(); });
  }
  // Offsets rather than pointers, because arena_ may reallocate as it grows. The body is stored
  // once, and each destination adds only its tail.
  const std::size_t offset = arena_.size();
  arena_.append(body);
  for (const DatagramDestination& destination : destinations) {
    const std::size_t tailOffset = arena_.size();
    arena_.append(destination.tail);
    Outgoing message{offset,
                     body.size(),
                     tailOffset,
                     destination.tail.size(),
                     {},
                     static_cast<socklen_t>(destination.endpoint->size()),
                     destination.slot};
    std::memcpy(&message.address, destination.endpoint->data(), message.addressSize);
    outgoing_.push_back(message);
  }
}

// Sends everything queued. A datagram the socket will not take now is dropped and counted:
// position reports are superseded 33 times a second, so none is worth waiting for.
void UdpPort::flush() {
  flushPosted_ = false;
  std::size_t next = 0;
  while (next < outgoing_.size()) {
    // For example, 2500 queued datagrams go out as chunks of 1024, 1024 and 452.
    const int chunk = static_cast<int>(std::min<std::size_t>(kSendChunk, outgoing_.size() - next));
    for (int i = 0; i < chunk; ++i) {
      Outgoing& message = outgoing_[next + i];
      const std::string& prefix = kSlotPrefixes[message.slot];
      // iovec has a non-const base pointer, but sendmmsg only reads from it.
      sendVectors_[i][0] = {const_cast<char*>(prefix.data()), prefix.size()};
      sendVectors_[i][1] = {arena_.data() + message.bodyOffset, message.bodySize};
      sendVectors_[i][2] = {arena_.data() + message.tailOffset, message.tailSize};
      sendHeaders_[i] = {};
      sendHeaders_[i].msg_hdr.msg_iov = sendVectors_[i].data();
      // An empty tail is left out of the vector list.
      sendHeaders_[i].msg_hdr.msg_iovlen = message.tailSize > 0 ? 3 : 2;
      sendHeaders_[i].msg_hdr.msg_name = &message.address;
      sendHeaders_[i].msg_hdr.msg_namelen = message.addressSize;
    }
    const int sent = sendmmsg(socket_.native_handle(), sendHeaders_.data(), chunk, MSG_DONTWAIT);
    if (sent < 0) {
      // The socket buffer is full: every datagram not yet sent is counted as a failure and
      // dropped.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        sendFailures_ += outgoing_.size() - next;
        break;
      }
      ++sendFailures_;  // this datagram cannot go (unreachable, ...); the rest still may
      ++next;
      continue;
    }
    // sendmmsg returns an error only when the first datagram of a chunk fails. A failure further
    // in shows up as a short count, so the next round starts at that datagram.
    next += static_cast<std::size_t>(sent);
  }
  // Everything is discarded, whether sent or not, so the next queue() starts the arena at offset
  // zero.
  outgoing_.clear();
  arena_.clear();
}

}  // namespace skyweave::server
