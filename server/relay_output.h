// What the relay and the network hand each other: received datagrams in, and out text on a
// client's stream, position datagrams, and the closing of a connection. The relay itself never
// touches a socket, so it can be driven directly by tests and the fuzzer.
#pragma once

#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace skyweave::server {

using ConnectionId = std::uint64_t;  // never 0; rises with every accepted connection

struct ReceivedDatagram {
  std::string_view bytes;
  asio::ip::udp::endpoint source;
  bool stale = false;  // waited so long that a newer report of its sender is surely queued
  std::chrono::nanoseconds waited{};  // from its arrival at the host to its reading
};

struct DatagramDestination {
  const asio::ip::udp::endpoint* endpoint;  // valid until the relay's call returns
  int slot;               // kFirstSlot to kLastSlot, written in decimal in front of the body
  std::string_view tail;  // written after the body; valid until the relay's call returns
};

class RelayOutput {
 public:
  virtual ~RelayOutput() = default;
  // Queues text on the connection's stream. A connection that cannot take it (its reader is too
  // slow) is dropped by the network layer, which then reports it lost.
  virtual void sendText(ConnectionId connection, std::string_view text) = 0;
  // True while text queued on the connection's stream has not all been handed to the system.
  virtual bool textWaiting(ConnectionId connection) const = 0;
  // Queues one datagram per destination: the slot number in decimal, body, then its tail.
  virtual void sendDatagrams(std::string_view body,
                             std::span<const DatagramDestination> destinations) = 0;
  // Closes the connection once its queued text is out. The relay has already forgotten it.
  virtual void closeConnection(ConnectionId connection) = 0;
  // The least round-trip time the connection's stream has seen (the system's own measure, free
  // of delayed acknowledgements), or nothing when it is not known.
  virtual std::optional<std::chrono::microseconds> leastRoundTrip(ConnectionId) const {
    return std::nullopt;
  }
};

}  // namespace skyweave::server
