/*
 * Runs the server on one asio event loop. The constructor binds TCP and UDP to one port and, when
 * cluster URLs are given, builds the cluster, whose failure callback records a reason and stops
 * the loop. start() then accepts connections, reads datagrams into the relay, and schedules the
 * tick and the statistics line. Accepted sockets live in connections_ by id; the relay talks back
 * through the RelayOutput methods and hears streams through the ConnectionEvents ones. Statistics
 * lines print differences from counters saved at the previous line.
 */
#include "relay_server.h"

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "stats_fields.h"

namespace skyweave::server {

namespace {

// Used only when the port is 0; a clash on a given port throws at once.
constexpr int kFreePortAttempts = 50;

// Binds the acceptor and the UDP socket to one port number. With port 0 the system picks a free
// TCP port, and UDP tries the same number; if UDP finds it taken, both start over.
asio::ip::udp::socket bindBoth(asio::io_context& io, asio::ip::tcp::acceptor& acceptor,
                               const asio::ip::address& address, int port) {
  for (int attempt = 1;; ++attempt) {
    // Assigning a fresh acceptor drops the one bound on the previous attempt, so a retry never
    // holds two TCP ports.
    acceptor = asio::ip::tcp::acceptor(io);
    const asio::ip::tcp::endpoint tcpEndpoint(address, static_cast<unsigned short>(port));
    acceptor.open(tcpEndpoint.protocol());
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor.bind(tcpEndpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    // With port 0 this is the number the system chose, e.g. 40123, which UDP then tries; if 40123
    // is taken for UDP, the next attempt lets TCP pick again.
    const unsigned short bound = acceptor.local_endpoint().port();
    asio::ip::udp::socket udp(io);
    const asio::ip::udp::endpoint udpEndpoint(address, bound);
    udp.open(udpEndpoint.protocol());
    std::error_code error;
    udp.bind(udpEndpoint, error);
    if (!error) return udp;
    // A UDP error throws on the first try for a fixed port, and after 50 tries for port 0; TCP
    // errors throw from the asio calls themselves.
    if (port != 0 || attempt == kFreePortAttempts) {
      throw std::system_error(error, "UDP port " + std::to_string(bound));
    }
  }
}

// The address to listen on: an address as it is, a host name looked up (its first IPv4
// address, else its first address).
asio::ip::address listenAddressOf(asio::io_context& io, const std::string& host) {
  std::error_code error;
  // Succeeds for a literal address; a host name fails here and is looked up instead.
  const asio::ip::address address = asio::ip::make_address(host, error);
  if (!error) return address;
  asio::ip::tcp::resolver resolver(io);
  const auto results = resolver.resolve(host, "", asio::ip::resolver_base::passive);
  for (const auto& result : results) {
    if (result.endpoint().address().is_v4()) return result.endpoint().address();
  }
  if (results.empty()) throw std::system_error(asio::error::host_not_found, host);
  return results.begin()->endpoint().address();
}

}  // namespace

RelayServer::RelayServer(asio::io_context& io, const ServerOptions& options,
                         std::optional<Accounts> accounts, EventLog& log)
    : io_(io),
      options_(options),
      log_(log),
      acceptor_(io),
      relay_(options, std::move(accounts), *this, log),
      acceptRetryTimer_(io),
      tickTimer_(io),
      statsTimer_(io) {
  // Runs in the body, after relay_ and the timers exist, so a throw here leaves no half-started
  // loop work.
  udp_.emplace(bindBoth(io, acceptor_, listenAddressOf(io, options.listenAddress), options.port));
  if (!options.clusterUrls.empty()) {
    // The callback can fire while the loop runs; failure_ then tells the caller why run()
    // returned.
    cluster_.emplace(io, options, relay_, log, [this](const std::string& reason) {
      failure_ = reason;
      log_.line("cluster: " + reason);
      io_.stop();
    });
    relay_.joinCluster(&*cluster_);
  }
}

std::string RelayServer::start() {
  if (cluster_) {
    // The cluster is started before anything else, so a refused join returns before any socket is
    // served.
    const std::string error = cluster_->start();
    if (!error.empty()) return "cannot join the cluster: " + error;
  }
  if (!options_.metricsEndpoint.empty()) {
    try {
      // Metrics construction may throw, for example when its endpoint cannot be bound; the text is
      // returned rather than thrown.
      metrics_.emplace(options_.metricsEndpoint);
    } catch (const std::exception& error) {
      return error.what();
    }
    log_.line("metrics on http://" + metrics_->boundEndpoint() + "/metrics");
  }
  accept();
  udp_->start([this](std::span<const ReceivedDatagram> batch, bool backlogged) {
    const Clock::time_point start = Clock::now();
    relay_.datagramsReceived(batch, backlogged, start);
    if (!metrics_) return;
    const Clock::duration handling = Clock::now() - start;
    for (const ReceivedDatagram& datagram : batch)
      metrics_->observeReport(datagram.waited + handling);
  });
  scheduleTick();
  if (options_.statsIntervalSeconds > 0) scheduleStats();
  return {};
}

void RelayServer::accept() {
  acceptor_.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
    if (error) {
      // The acceptor was closed, so no further accept is queued.
      if (error == asio::error::operation_aborted) return;
      // Out of descriptors, say: accepting again at once would fail again at once.
      log_.limited("accept", "accept failed: " + error.message(), Clock::now());
      // After kAcceptRetryDelay (100 ms) accepting resumes; the loop keeps serving other work
      // meanwhile.
      acceptRetryTimer_.expires_after(kAcceptRetryDelay);
      acceptRetryTimer_.async_wait([this](std::error_code timerError) {
        if (!timerError) accept();
      });
      return;
    }
    std::error_code peerError;
    const asio::ip::tcp::endpoint peer = socket.remote_endpoint(peerError);
    if (!peerError) admit(std::move(socket), peer);  // else the client left before we looked
    // Queued again after every success, so exactly one accept stays pending.
    accept();
  });
}

// Hands a new connection to the relay, which may refuse it at once (server or address full).
void RelayServer::admit(asio::ip::tcp::socket socket, const asio::ip::tcp::endpoint& peer) {
  const ConnectionId id = ++lastConnectionId_;
  auto connection = std::make_shared<TcpConnection>(std::move(socket), id, *this, readBuffer_,
                                                    options_.maxLineBytes, options_.maxOutputBytes);
  // Stored before the relay sees the id, because a refusal inside connected() calls
  // closeConnection, which looks it up and erases it.
  connections_.emplace(id, connection);
  relay_.connected(id, peer, Clock::now());
  // A refused connection was already erased and closed, so only an admitted one starts reading.
  if (connections_.contains(id)) connection->start();
}

void RelayServer::sendText(ConnectionId connection, std::string_view text) {
  const auto found = connections_.find(connection);
  // A connection goes on toFlush_ only when queue returns true; an unknown id is ignored.
  if (found == connections_.end() || !found->second->queue(text)) return;
  toFlush_.push_back(found->second);
  // flushPosted_ keeps at most one flush posted; texts queued before it runs share it.
  if (!flushPosted_) {
    flushPosted_ = true;
    asio::post(io_, [this] { flushStreams(); });
  }
}

bool RelayServer::textWaiting(ConnectionId connection) const {
  const auto found = connections_.find(connection);
  return found != connections_.end() && found->second->textWaiting();
}

// Writes a share of the streams with text waiting, and leaves the rest for the next pass.
void RelayServer::flushStreams() {
  flushPosted_ = false;
  for (std::size_t written = 0; written < kStreamsPerFlush && !toFlush_.empty(); ++written) {
    // The shared_ptr keeps the connection alive even if closeConnection erased it from
    // connections_ meanwhile.
    const std::shared_ptr<TcpConnection> connection = std::move(toFlush_.front());
    toFlush_.pop_front();
    connection->flush();
  }
  // The rest waits for a later post, so datagram handling can run in between.
  if (!toFlush_.empty()) {
    flushPosted_ = true;
    asio::post(io_, [this] { flushStreams(); });
  }
}

std::optional<std::chrono::microseconds> RelayServer::leastRoundTrip(
    ConnectionId connection) const {
  const auto found = connections_.find(connection);
  if (found == connections_.end()) return std::nullopt;
  return found->second->leastRoundTrip();
}

void RelayServer::sendDatagrams(std::string_view body,
                                std::span<const DatagramDestination> destinations) {
  udp_->queue(body, destinations);
}

void RelayServer::closeConnection(ConnectionId connection) {
  const auto found = connections_.find(connection);
  if (found == connections_.end()) return;
  found->second->close();
  // Erasing here means later sendText and textWaiting calls for this id find nothing.
  connections_.erase(found);
}

bool RelayServer::lineReceived(ConnectionId connection, std::string_view line) {
  relay_.lineReceived(connection, line, Clock::now());
  // False when the relay closed the connection while handling the line, telling the caller to stop
  // using it.
  return connections_.contains(connection);
}

Clock::duration RelayServer::readPause(ConnectionId connection) {
  return relay_.readPause(connection, Clock::now());
}

void RelayServer::connectionLost(ConnectionId connection, StreamLoss loss,
                                 std::string_view reason) {
  // Counted here because the relay is told only the reason, not the StreamLoss kind.
  if (loss == StreamLoss::SlowReader) ++slowReaders_;
  relay_.connectionLost(connection, reason, Clock::now());
}

void RelayServer::scheduleTick() {
  // The slot interval over 20, at least 10 ms: a 1 s interval gives 50 ms, a 0.1 s interval gives
  // 5 ms raised to 10 ms.
  const auto period = std::max<Clock::duration>(
      std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(options_.slotIntervalSeconds / kTicksPerSlotInterval)),
      kShortestTick);
  // The next tick is timed from the end of this one, so ticks never overlap.
  tickTimer_.expires_after(period);
  tickTimer_.async_wait([this](std::error_code error) {
    if (error) return;
    // Measured in this thread's CPU time, so waiting on the loop does not count as tick work.
    const std::chrono::nanoseconds workBefore = threadCpuTime();
    relay_.tick(Clock::now());
    const std::chrono::nanoseconds work = threadCpuTime() - workBefore;
    // The largest tick since the last statistics line; printStats resets it.
    longestTick_ = std::max(longestTick_, work);
    if (metrics_) {
      metrics_->observeTick(work);
      metrics_->update(totals());
    }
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

// One line on stdout: pilots and connections, datagrams per second, what was dropped or refused
// since the last line and why, the longest tick, and the share of a core used.
void RelayServer::printStats() {
  const Clock::time_point now = Clock::now();
  // The first line covers the time since construction, as lastStatsAt_ starts then.
  const double seconds = std::chrono::duration<double>(now - lastStatsAt_).count();
  const RelayCounters& c = relay_.counters();
  const RelayCounters& p = countersAtLastStats_;
  std::string line = "stats pilots=" + std::to_string(relay_.loggedInCount());
  appendRate(line, "in", (c.datagramsIn - p.datagramsIn) / seconds);
  appendRate(line, "out", (c.datagramsOut - p.datagramsOut) / seconds);
  auto field = [&line](std::string_view name, std::uint64_t value) {
    appendCount(line, name, value);
  };
  field("connections", static_cast<std::uint64_t>(relay_.connectionCount()));
  field("port-changes", c.udpPortChanges - p.udpPortChanges);
  line += " dropped:";
  field("spoofed", c.droppedSpoofed - p.droppedSpoofed);
  field("wrong-port", c.droppedWrongPort - p.droppedWrongPort);
  field("unknown", c.droppedUnknown - p.droppedUnknown);
  field("malformed", c.droppedMalformed - p.droppedMalformed);
  field("bad-values", c.droppedBadValues - p.droppedBadValues);
  field("oversize",
        c.droppedOversize - p.droppedOversize + udp_->oversizeDropped() - truncatedAtLastStats_);
  field("rate-capped", c.droppedRateCapped - p.droppedRateCapped);
  field("stale", c.droppedStale - p.droppedStale);
  field("out-of-order", c.droppedOutOfOrder - p.droppedOutOfOrder);
  field("superseded", c.droppedSuperseded - p.droppedSuperseded);
  field("far-shed", c.shedFarSlots - p.shedFarSlots);
  field("send-failed", udp_->sendFailures() - sendFailuresAtLastStats_);
  field("lines-capped", c.linesCapped - p.linesCapped);
  field("chat-capped", c.chatCapped - p.chatCapped);
  line += " refused:";
  for (int kind = 0; kind < kRefusalKinds; ++kind) {
    field(kRefusalNames[kind], c.refused[kind] - p.refused[kind]);
  }
  line += " ended:";
  field("slow-reader", slowReaders_ - slowReadersAtLastStats_);
  field("silent", c.endedSilent - p.endedSilent);
  field("taken-over", c.takenOver - p.takenOver);
  char tail[64];
  std::snprintf(tail, sizeof tail, " tick-max=%.2fms cpu=%.1f%%",
                std::chrono::duration<double, std::milli>(longestTick_).count(),
                cpu_.percentSinceLast());
  line += tail;
  if (cluster_) line += cluster_->statsText(seconds);
  std::printf("%s\n", line.c_str());
  if (std::fflush(stdout) != 0) {
    log_.limited("stdout",
                 std::string("cannot write statistics to stdout: ") + std::strerror(errno), now);
    // Clearing the error lets the next statistics line try again instead of failing silently.
    std::clearerr(stdout);
  }
  // These snapshots make every field of the next line a difference since this one.
  countersAtLastStats_ = c;
  sendFailuresAtLastStats_ = udp_->sendFailures();
  truncatedAtLastStats_ = udp_->oversizeDropped();
  slowReadersAtLastStats_ = slowReaders_;
  longestTick_ = {};
  lastStatsAt_ = now;
}

RelayTotals RelayServer::totals() const {
  RelayTotals totals{relay_.counters(),
                     udp_->oversizeDropped(),
                     udp_->sendFailures(),
                     slowReaders_,
                     static_cast<std::size_t>(relay_.loggedInCount()),
                     static_cast<std::size_t>(relay_.connectionCount()),
                     {}};
  // Cluster figures are filled in only when a cluster was joined; otherwise the field stays
  // default.
  if (cluster_) totals.cluster = cluster_->figures();
  return totals;
}

}  // namespace skyweave::server
