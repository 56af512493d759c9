// The running server: the TCP acceptor and the UDP port on one event loop, the relay they feed,
// the periodic tick and the statistics line.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <memory>
#include <optional>
#include <unordered_map>

#include "accounts.h"
#include "cpu_meter.h"
#include "event_log.h"
#include "relay.h"
#include "server_options.h"
#include "tcp_connection.h"
#include "udp_port.h"

namespace skyweave::server {

class RelayServer final : public RelayOutput, public ConnectionEvents {
 public:
  static constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

  // Binds TCP and UDP to the same port (with port 0: a free one for both, retried on a clash).
  // Throws std::system_error when the address or port cannot be had.
  RelayServer(asio::io_context& io, const ServerOptions& options,
              std::optional<Accounts> accounts, EventLog& log);

  asio::ip::tcp::endpoint localEndpoint() const { return acceptor_.local_endpoint(); }
  void start();

  // RelayOutput
  void sendText(ConnectionId connection, std::string_view text) override;
  void sendDatagrams(std::string_view body,
                     std::span<const DatagramDestination> destinations) override;
  void closeConnection(ConnectionId connection) override;
  // ConnectionEvents
  bool lineReceived(ConnectionId connection, std::string_view line) override;
  void connectionLost(ConnectionId connection, std::string_view reason) override;

 private:
  void accept();
  void admit(asio::ip::tcp::socket socket, const asio::ip::tcp::endpoint& peer);
  void scheduleTick();
  void scheduleStats();
  void printStats();

  const ServerOptions& options_;
  EventLog& log_;
  asio::ip::tcp::acceptor acceptor_;
  std::optional<UdpPort> udp_;
  Relay relay_;
  std::unordered_map<ConnectionId, std::shared_ptr<TcpConnection>> connections_;
  ConnectionId lastConnectionId_ = 0;
  asio::steady_timer acceptRetryTimer_;
  asio::steady_timer tickTimer_;
  asio::steady_timer statsTimer_;
  CpuMeter cpu_;
  RelayCounters countersAtLastStats_;
  std::uint64_t sendFailuresAtLastStats_ = 0;
  std::uint64_t oversizeAtLastStats_ = 0;
  Clock::time_point lastStatsAt_ = Clock::now();
};

}  // namespace skyweave::server
