/*
 * Serves the relay's figures to a Prometheus scraper. The constructor binds the exposer, builds
 * two histograms and calls update once with empty totals, which registers every non-cluster family
 * before the registry is exposed. update is then called with running totals: follow turns each
 * total into the increment since the last call, and set writes gauges. Counters and gauges are
 * created the first time their name, and for counters their reason, is seen. observeTick and
 * observeReport feed the histograms one duration at a time.
 */
#include "metrics.h"

#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <stdexcept>

#include "stats_fields.h"

namespace skyweave::server {
namespace {

// A bare port means loopback: the figures are for the operator's own scraper, not for the
// internet, unless the operator names another address.
std::string bindAddressOf(const std::string& endpoint) {
  // The empty case is caught first because an empty string would also pass the all-digits test
  // below.
  if (endpoint.empty()) throw std::runtime_error("no metrics endpoint given");
  if (endpoint.find_first_not_of("0123456789") == std::string::npos) return "127.0.0.1:" + endpoint;
  return endpoint;
}

// Milliseconds to a second: a tick normally takes well under a millisecond, and a report that
// waits a second is as late as one that is lost.
const prometheus::Histogram::BucketBoundaries kSecondsBuckets = {
    0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0};

double secondsOf(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double>(duration).count();
}

}  // namespace

Metrics::Metrics(const std::string& endpoint)
    : registry_(std::make_shared<prometheus::Registry>()) {
  const std::string bindAddress = bindAddressOf(endpoint);
  try {
    exposer_ = std::make_unique<prometheus::Exposer>(bindAddress, 1);
  } catch (const std::exception& error) {
    // The error names the address that was actually tried, including one derived from a bare port.
    throw std::runtime_error("cannot serve metrics on " + bindAddress + ": " + error.what());
  }
  // Everything before the last colon is the host, so "[::1]:9100" keeps "[::1]".
  host_ = bindAddress.substr(0, bindAddress.rfind(':'));
  tick_ = &prometheus::BuildHistogram()
               .Name("skyweave_tick_seconds")
               .Help("CPU time of one relay tick (choice of slots, timeouts, cluster upkeep)")
               .Register(*registry_)
               .Add({}, kSecondsBuckets);
  report_ = &prometheus::BuildHistogram()
                 .Name("skyweave_report_latency_seconds")
                 .Help(
                     "Time from a position report's arrival at the UDP socket to its copies "
                     "being queued for the receivers")
                 .Register(*registry_)
                 .Add({}, kSecondsBuckets);
  // Empty totals give the first scrape all non-cluster counters at zero, before any real figures
  // arrive.
  update(RelayTotals{});
  exposer_->RegisterCollectable(registry_);
}

Metrics::~Metrics() = default;

std::string Metrics::boundEndpoint() const {
  const std::vector<int> ports = exposer_->GetListeningPorts();
  // The port is read back from the exposer, so a configured port of 0 shows the port that was
  // bound; "?" stands for none.
  return host_ + ":" + (ports.empty() ? std::string("?") : std::to_string(ports.front()));
}

void Metrics::follow(const std::string& name, const std::string& help, const std::string& reason,
                     std::uint64_t total) {
  // Counters are keyed by name and reason, so one name holds one counter per reason label.
  auto found = counters_.find({name, reason});
  if (found == counters_.end()) {
    auto& family = prometheus::BuildCounter().Name(name).Help(help).Register(*registry_);
    prometheus::Labels labels;
    // An empty reason gives a counter with no label.
    if (!reason.empty()) labels.emplace("reason", reason);
    found = counters_.emplace(std::pair{name, reason}, FollowedCounter{&family.Add(labels)}).first;
  }
  FollowedCounter& followed = found->second;
  // The counter only rises. With 10 seen and a total of 15, it goes up by 5; a total at or below
  // the one seen adds nothing.
  if (total > followed.seen) {
    followed.counter->Increment(static_cast<double>(total - followed.seen));
    followed.seen = total;
  }
}

void Metrics::set(const std::string& name, const std::string& help, double value) {
  auto found = gauges_.find(name);
  if (found == gauges_.end()) {
    auto& family = prometheus::BuildGauge().Name(name).Help(help).Register(*registry_);
    // Gauges have no labels, so the name alone is the key.
    found = gauges_.emplace(name, &family.Add({})).first;
  }
  found->second->Set(value);
}

void Metrics::update(const RelayTotals& totals) {
  const RelayCounters& c = totals.relay;
  set("skyweave_pilots", "Pilots logged in to this relay", static_cast<double>(totals.pilots));
  set("skyweave_connections", "TCP connections, logged in or not",
      static_cast<double>(totals.connections));
  follow("skyweave_datagrams_received_total", "Datagrams received", {}, c.datagramsIn);
  follow("skyweave_datagrams_sent_total", "Datagrams sent", {}, c.datagramsOut);
  follow("skyweave_udp_port_changes_total",
         "Sessions whose reports moved to another UDP port of their address", {}, c.udpPortChanges);

  const std::string dropped = "skyweave_dropped_total";
  const std::string droppedHelp = "Datagrams, deliveries and lines dropped, by reason";
  const std::pair<const char*, std::uint64_t> drops[] = {
      {"spoofed", c.droppedSpoofed},        {"wrong-port", c.droppedWrongPort},
      {"unknown", c.droppedUnknown},        {"malformed", c.droppedMalformed},
      {"bad-values", c.droppedBadValues},   {"oversize", c.droppedOversize + totals.truncated},
      {"rate-capped", c.droppedRateCapped}, {"stale", c.droppedStale},
      {"superseded", c.droppedSuperseded},  {"far-shed", c.shedFarSlots},
      {"send-failed", totals.sendFailures}, {"lines-capped", c.linesCapped},
      {"chat-capped", c.chatCapped},
  };
  for (const auto& [reason, total] : drops) follow(dropped, droppedHelp, reason, total);
  // Each refusal kind gets its own reason label, taken from kRefusalNames.
  for (int kind = 0; kind < kRefusalKinds; ++kind) {
    follow("skyweave_refused_total", "Connections and logins refused, by reason",
           std::string(kRefusalNames[kind]), c.refused[kind]);
  }
  const std::string ended = "skyweave_ended_total";
  const std::string endedHelp = "Sessions the relay ended, by reason";
  follow(ended, endedHelp, "slow-reader", totals.slowReaders);
  follow(ended, endedHelp, "silent", c.endedSilent);
  follow(ended, endedHelp, "taken-over", c.takenOver);

  // The cluster families appear only once totals carry cluster figures.
  if (!totals.cluster) return;
  const ClusterFigures& f = *totals.cluster;
  set("skyweave_cluster_nats_up", "1 while the relay is connected to NATS", f.natsUp ? 1 : 0);
  set("skyweave_cluster_relays", "Other relays heard in the cluster",
      static_cast<double>(f.relays));
  set("skyweave_cluster_remote_pilots", "Other relays' pilots known here",
      static_cast<double>(f.remotePilots));
  set("skyweave_cluster_cells", "Cells subscribed to", static_cast<double>(f.cells));
  const ClusterCounters& k = f.counters;
  follow("skyweave_cluster_published_total", "Messages published to NATS", {}, k.published);
  follow("skyweave_cluster_heard_total", "Messages heard from NATS", {}, k.heard);
  follow("skyweave_cluster_unpublished_total", "Messages not published while NATS was away", {},
         k.unpublished);
  const std::string clusterDropped = "skyweave_cluster_dropped_total";
  const std::string clusterDroppedHelp = "Messages from NATS dropped, by reason";
  const std::pair<const char*, std::uint64_t> clusterDrops[] = {
      {"oversize", k.droppedOversize},
      {"unknown-kind", k.droppedUnknownKind},
      {"bad-name", k.droppedBadName},
      {"malformed", k.droppedMalformed},
      {"own-name", k.droppedOwnName},
      {"unknown-relay", k.droppedUnknownRelay},
      {"bad-values", k.droppedBadValues},
      {"held-here", k.droppedHeldHere},
      {"lost", f.lost},
  };
  for (const auto& [reason, total] : clusterDrops) {
    follow(clusterDropped, clusterDroppedHelp, reason, total);
  }
}

// The tick histogram takes CPU time, so time spent waiting for the core does not count.
void Metrics::observeTick(std::chrono::nanoseconds cpuTime) { tick_->Observe(secondsOf(cpuTime)); }

// This is elapsed time from arrival to queueing, not CPU time.
void Metrics::observeReport(std::chrono::nanoseconds throughRelay) {
  report_->Observe(secondsOf(throughRelay));
}

}  // namespace skyweave::server
