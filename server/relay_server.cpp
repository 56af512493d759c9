#include "relay_server.h"

#include <cstdio>

namespace skyweave::server {

namespace {

constexpr int kFreePortAttempts = 50;

// Binds the acceptor and the UDP socket to one port number. With port 0 the system picks a free
// TCP port, and UDP tries the same number; if UDP finds it taken, both start over.
asio::ip::udp::socket bindBoth(asio::io_context& io, asio::ip::tcp::acceptor& acceptor,
                               const asio::ip::address& address, int port) {
  for (int attempt = 1;; ++attempt) {
    acceptor = asio::ip::tcp::acceptor(io);
    const asio::ip::tcp::endpoint tcpEndpoint(address, static_cast<unsigned short>(port));
    acceptor.open(tcpEndpoint.protocol());
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor.bind(tcpEndpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    const unsigned short bound = acceptor.local_endpoint().port();
    asio::ip::udp::socket udp(io);
    const asio::ip::udp::endpoint udpEndpoint(address, bound);
    udp.open(udpEndpoint.protocol());
    std::error_code error;
    udp.bind(udpEndpoint, error);
    if (!error) return udp;
    if (port != 0 || attempt == kFreePortAttempts) {
      throw std::system_error(error, "UDP port " + std::to_string(bound));
    }
  }
}

}  // namespace

RelayServer::RelayServer(asio::io_context& io, const ServerOptions& options,
                         std::optional<Accounts> accounts, EventLog& log)
    : options_(options),
      log_(log),
      acceptor_(io),
      relay_(options, std::move(accounts), *this, log),
      acceptRetryTimer_(io),
      tickTimer_(io),
      statsTimer_(io) {
  udp_.emplace(bindBoth(io, acceptor_, asio::ip::make_address(options.listenAddress),
                        options.port));
}

void RelayServer::start() {
  accept();
  udp_->start([this](std::span<const ReceivedDatagram> batch, bool backlogged) {
    relay_.datagramsReceived(batch, backlogged, Clock::now());
  });
  scheduleTick();
  if (options_.statsIntervalSeconds > 0) scheduleStats();
}

void RelayServer::accept() {
  acceptor_.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
    if (error) {
      if (error == asio::error::operation_aborted) return;
      // Out of descriptors, say: accepting again at once would fail again at once.
      log_.limited("accept", "accept failed: " + error.message(), Clock::now());
      acceptRetryTimer_.expires_after(kAcceptRetryDelay);
      acceptRetryTimer_.async_wait([this](std::error_code timerError) {
        if (!timerError) accept();
      });
      return;
    }
    std::error_code peerError;
    const asio::ip::tcp::endpoint peer = socket.remote_endpoint(peerError);
    if (!peerError) admit(std::move(socket), peer);  // else the client left before we looked
    accept();
  });
}

// Hands a new connection to the relay, or closes it when the server is full.
void RelayServer::admit(asio::ip::tcp::socket socket, const asio::ip::tcp::endpoint& peer) {
  if (connections_.size() >= static_cast<std::size_t>(options_.maxSessions)) {
    log_.limited("full", "connection from " + peer.address().to_string() + ":" +
                             std::to_string(peer.port()) + " refused: server full (" +
                             std::to_string(options_.maxSessions) + " connections)",
                 Clock::now());
    return;
  }
  const ConnectionId id = ++lastConnectionId_;
  auto connection = std::make_shared<TcpConnection>(std::move(socket), id, *this,
                                                    options_.maxLineBytes,
                                                    options_.maxOutputBytes);
  connections_.emplace(id, connection);
  relay_.connected(id, peer, Clock::now());
  connection->start();
}

void RelayServer::sendText(ConnectionId connection, std::string_view text) {
  const auto found = connections_.find(connection);
  if (found != connections_.end()) found->second->send(text);
}

void RelayServer::sendDatagrams(std::string_view body,
                                std::span<const DatagramDestination> destinations) {
  udp_->queue(body, destinations);
}

void RelayServer::closeConnection(ConnectionId connection) {
  const auto found = connections_.find(connection);
  if (found == connections_.end()) return;
  found->second->close();
  connections_.erase(found);
}

bool RelayServer::lineReceived(ConnectionId connection, std::string_view line) {
  relay_.lineReceived(connection, line, Clock::now());
  udp_->flush();
  return connections_.contains(connection);
}

void RelayServer::connectionLost(ConnectionId connection, std::string_view reason) {
  relay_.connectionLost(connection, reason, Clock::now());
  udp_->flush();
}

void RelayServer::scheduleTick() {
  tickTimer_.expires_after(std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(options_.slotIntervalSeconds)));
  tickTimer_.async_wait([this](std::error_code error) {
    if (error) return;
    relay_.tick(Clock::now());
    udp_->flush();
    scheduleTick();
  });
}

void RelayServer::scheduleStats() {
  statsTimer_.expires_after(std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(options_.statsIntervalSeconds)));
  statsTimer_.async_wait([this](std::error_code error) {
    if (error) return;
    printStats();
    scheduleStats();
  });
}

// One line on stdout: pilots, datagrams per second, what was dropped since the last line and
// why, and the share of a core used.
void RelayServer::printStats() {
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - lastStatsAt_).count();
  const RelayCounters& c = relay_.counters();
  const RelayCounters& p = countersAtLastStats_;
  const std::uint64_t sendFailures = udp_->sendFailures();
  std::printf(
      "stats pilots=%d in=%.0f/s out=%.0f/s dropped: spoofed=%llu unknown=%llu malformed=%llu "
      "oversize=%llu rate-capped=%llu stale=%llu superseded=%llu far-shed=%llu "
      "send-failed=%llu cpu=%.1f%%\n",
      relay_.loggedInCount(), (c.datagramsIn - p.datagramsIn) / seconds,
      (c.datagramsOut - p.datagramsOut) / seconds,
      static_cast<unsigned long long>(c.droppedSpoofed - p.droppedSpoofed),
      static_cast<unsigned long long>(c.droppedUnknown - p.droppedUnknown),
      static_cast<unsigned long long>(c.droppedMalformed - p.droppedMalformed),
      static_cast<unsigned long long>(udp_->oversizeDropped() - oversizeAtLastStats_),
      static_cast<unsigned long long>(c.droppedRateCapped - p.droppedRateCapped),
      static_cast<unsigned long long>(c.droppedStale - p.droppedStale),
      static_cast<unsigned long long>(c.droppedSuperseded - p.droppedSuperseded),
      static_cast<unsigned long long>(c.shedFarSlots - p.shedFarSlots),
      static_cast<unsigned long long>(sendFailures - sendFailuresAtLastStats_),
      cpu_.percentSinceLast());
  std::fflush(stdout);
  countersAtLastStats_ = c;
  sendFailuresAtLastStats_ = sendFailures;
  oversizeAtLastStats_ = udp_->oversizeDropped();
  lastStatsAt_ = now;
}

}  // namespace skyweave::server
