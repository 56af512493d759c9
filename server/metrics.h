// The relay's figures for Prometheus, served over HTTP (--metrics): the statistics line's counts
// as counters with a reason label, pilots and connections as gauges, the tick's CPU time and a
// report's time through the relay as histograms, and the cluster's figures. The event loop
// updates them; the HTTP server's own thread reads them when scraped.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cluster.h"
#include "relay.h"

namespace prometheus {
class Counter;
class Exposer;
class Gauge;
class Histogram;
class Registry;
}  // namespace prometheus

namespace skyweave::server {

// What the relay has counted since it started.
struct RelayTotals {
  RelayCounters relay;
  std::uint64_t truncated = 0;  // datagrams larger than a receive buffer
  std::uint64_t sendFailures = 0;
  std::uint64_t slowReaders = 0;
  std::size_t pilots = 0;
  std::size_t connections = 0;
  std::optional<ClusterFigures> cluster;
};

class Metrics {
 public:
  // "PORT" binds to 127.0.0.1; "ADDRESS:PORT" ("[::1]:PORT" for IPv6) to that address. Throws
  // std::runtime_error with the reason when the endpoint cannot be served.
  explicit Metrics(const std::string& endpoint);
  ~Metrics();
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // "ADDRESS:PORT" as bound (with port 0: the port the system chose).
  std::string boundEndpoint() const;

  void update(const RelayTotals& totals);
  void observeTick(std::chrono::nanoseconds cpuTime);
  void observeReport(std::chrono::nanoseconds throughRelay);

 private:
  // Brings the counter (made on first use) up to total, which only grows.
  void follow(const std::string& name, const std::string& help, const std::string& reason,
              std::uint64_t total);
  void set(const std::string& name, const std::string& help, double value);

  std::string host_;
  std::shared_ptr<prometheus::Registry> registry_;
  std::unique_ptr<prometheus::Exposer> exposer_;
  struct FollowedCounter {
    prometheus::Counter* counter;
    std::uint64_t seen = 0;
  };
  std::map<std::pair<std::string, std::string>, FollowedCounter> counters_;  // by name, reason
  std::map<std::string, prometheus::Gauge*> gauges_;
  prometheus::Histogram* tick_;
  prometheus::Histogram* report_;
};

}  // namespace skyweave::server
