// The running server: the TCP acceptor and the UDP port on one event loop, the relay they feed,
// the periodic tick, the statistics line and the metrics.
#pragma once

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

#include "accounts.h"
#include "cluster.h"
#include "cpu_meter.h"
#include "event_log.h"
#include "metrics.h"
#include "relay.h"
#include "server_options.h"
#include "tcp_connection.h"
#include "udp_port.h"

namespace skyweave::server {

class RelayServer final : public RelayOutput, public ConnectionEvents {
 public:
  static constexpr std::chrono::milliseconds kAcceptRetryDelay{100};
  // The relay's tick comes this many times per slot interval, but no more often than
  // kShortestTick: it spreads the receivers' choices of slots over the interval.
  static constexpr int kTicksPerSlotInterval = 20;
  static constexpr std::chrono::milliseconds kShortestTick{10};
  // Streams written per pass of the event loop: between passes, datagrams are read and relayed,
  // so that positions never wait behind a burst of text to thousands of clients.
  static constexpr std::size_t kStreamsPerFlush = 256;
  // One read of a stream takes at most this much; with the line rate, it bounds what a client
  // can make the server frame.
  static constexpr std::size_t kReadBytes = 4096;

  // Binds TCP and UDP to the same port (with port 0: a free one for both, retried on a clash).
  // Throws std::system_error when the address or port cannot be had.
  RelayServer(asio::io_context& io, const ServerOptions& options, std::optional<Accounts> accounts,
              EventLog& log);

  asio::ip::tcp::endpoint localEndpoint() const { return acceptor_.local_endpoint(); }
  // Starts serving (and joining the cluster, with --cluster, and serving metrics, with
  // --metrics); an error text when the cluster's options are refused or the metrics cannot be
  // served, else empty.
  std::string start();
  // Why the server stopped its event loop by itself (its relay name taken in the cluster); empty
  // when it did not.
  const std::string& failure() const { return failure_; }

  // RelayOutput
  void sendText(ConnectionId connection, std::string_view text) override;
  bool textWaiting(ConnectionId connection) const override;
  void sendDatagrams(std::string_view body,
                     std::span<const DatagramDestination> destinations) override;
  void closeConnection(ConnectionId connection) override;
  std::optional<std::chrono::microseconds> leastRoundTrip(ConnectionId connection) const override;
  // ConnectionEvents
  bool lineReceived(ConnectionId connection, std::string_view line) override;
  Clock::duration readPause(ConnectionId connection) override;
  void connectionLost(ConnectionId connection, StreamLoss loss, std::string_view reason) override;

 private:
  void accept();
  void admit(asio::ip::tcp::socket socket, const asio::ip::tcp::endpoint& peer);
  void flushStreams();
  void scheduleTick();
  void scheduleStats();
  void printStats();
  RelayTotals totals() const;

  asio::io_context& io_;
  const ServerOptions& options_;
  EventLog& log_;
  asio::ip::tcp::acceptor acceptor_;
  std::optional<UdpPort> udp_;
  Relay relay_;
  std::optional<Cluster> cluster_;
  std::string failure_;
  std::unordered_map<ConnectionId, std::shared_ptr<TcpConnection>> connections_;
  ConnectionId lastConnectionId_ = 0;
  std::array<char, kReadBytes> readBuffer_;
  std::deque<std::shared_ptr<TcpConnection>> toFlush_;
  bool flushPosted_ = false;
  asio::steady_timer acceptRetryTimer_;
  asio::steady_timer tickTimer_;
  asio::steady_timer statsTimer_;

  // Statistics.
  CpuMeter cpu_;
  RelayCounters countersAtLastStats_;
  std::uint64_t sendFailuresAtLastStats_ = 0;
  std::uint64_t truncatedAtLastStats_ = 0;
  std::uint64_t slowReaders_ = 0;
  std::uint64_t slowReadersAtLastStats_ = 0;
  std::chrono::nanoseconds longestTick_{};  // the most CPU time one tick took
  Clock::time_point lastStatsAt_ = Clock::now();
  std::optional<Metrics> metrics_;
};

}  // namespace skyweave::server
