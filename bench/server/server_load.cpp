// skyweave-server-load: measures a real skyweave-server on loopback, the server pinned to one
// core and this generator to the other, every client from a loopback address of its own. In one
// run, and in this order:
//
// - the ceiling: a bare recvmmsg/sendmmsg fan-out loop, the most the machine can relay;
// - the knee: N pilots within range of each other at 33 Hz, for several N: report deliveries
//   per second, loss, the server's CPU, latency;
// - the cluster: the crowd of the knee over one relay alone, one relay through NATS, and
//   several relays joined through NATS (pilots spread over them in turn): deliveries, loss,
//   latency, each relay's CPU and NATS's, and the NATS overhead per position report;
// - the attack mix: four honest pilots alone, then beside each attack: their delivered
//   positions per second (and as a share of alone), p99 latency, longest gap, the server's
//   memory, CPU and log rate, and the counters its statistics name;
// - 4,000 sessions: a thousand honest pilots beside pilots far from everyone and sessions that
//   reported once: the longest tick, stale drops, loss;
// - 4,000 readers that never read: the server's memory against sessions times the output cap,
//   and after they are gone.
//
// Only a sample of the pilots read their UDP socket (reading every delivery of 1,600 pilots
// would take more than a core); the others' sockets fill and drop, as the ceiling loop's do.
// Options that the server does not know (an older build, measured for comparison) are left out
// and named.
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "attacks.h"
#include "fanout_ceiling.h"
#include "load_clients.h"
#include "pinned_process.h"
#include "position_traffic.h"
#include "server_under_test.h"
#include "support/temporary_folder.h"
#include "wire/client_messages.h"

namespace skyweave::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Options = std::vector<std::vector<std::string>>;

constexpr int kSlots = 19;
// Loopback blocks of the honest, far and silent pilots and the slow readers (attacks.cpp has the
// attackers').
constexpr int kHonestBlock = 20;
constexpr int kFarBlock = 21;
constexpr int kSilentBlock = 22;
constexpr int kReaderBlock = 23;
constexpr int kChatterBlock = 24;
// Client numbers by role; every user is "u<number>" with password "pw".
constexpr int kFirstHonest = 1;
constexpr int kFirstFar = 3000;
constexpr int kFirstSilent = 7000;
constexpr int kFirstReader = 18000;
constexpr int kFirstChatter = 24000;
constexpr int kLastClientId = 25000;

struct Settings {
  std::string serverPath = SKYWEAVE_SERVER_PATH;
  std::vector<int> pilotCounts = {100, 400, 800, 1200, 1600};
  double seconds = 10.0;
  int sampledReceivers = 100;
  int serverCore = 0;
  int generatorCore = 1;
  std::vector<std::string> only;
  bool quick = false;
  std::string accountsFile;
  std::string clusterKeyFile;
  std::string natsPath = NATS_SERVER_PATH;
  int relays = 2;           // of the cluster part
  int clusterPilots = 400;  // of the cluster part

  bool wants(const std::string& part) const {
    return only.empty() || std::find(only.begin(), only.end(), part) != only.end();
  }
};

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// The counters that are not zero, "name=N ...".
std::string countersText(const ServerFigures& figures) {
  std::string text;
  for (const auto& [name, value] : figures.counted) {
    if (value != 0) text += (text.empty() ? "" : " ") + name + "=" + std::to_string(value);
  }
  return text.empty() ? "-" : text;
}

// "longest in the window / in a typical second" (the median of the per-second longest).
std::string longestTickText(const ServerFigures& figures) {
  std::vector<double> ticks = figures.longestTicksMs;
  if (ticks.empty()) return "n/a";
  std::sort(ticks.begin(), ticks.end());
  char text[48];
  std::snprintf(text, sizeof text, "%.2f / %.2f ms", ticks.back(), ticks[ticks.size() / 2]);
  return text;
}

void noteUnknownOptions(const ServerUnderTest& server) {
  static std::set<std::string> noted;
  for (const std::string& option : server.unknownOptions()) {
    if (noted.insert(option).second) {
      std::printf("(the server does not know %s; left out)\n", option.c_str());
    }
  }
}

// Pilot i logs in to the relay on ports[i % ports.size()].
std::vector<Client> connectPilots(const std::vector<int>& ports, int block, int firstClientId,
                                  int count, int sampleSize,
                                  const std::function<void(Client&)>& place) {
  std::vector<Client> pilots;
  for (int i = 0; i < count; ++i) {
    Client pilot =
        connectClient(ports[i % ports.size()],
                      {firstClientId + i, "u" + std::to_string(firstClientId + i),
                       loopbackAddressOf(block, i), true, 0, i < sampleSize ? 4 << 20 : 0});
    place(pilot);
    pilots.push_back(pilot);
  }
  return pilots;
}

// Honest pilots flying together within half a degree of 47N 8E, the first sampleSize of them
// reading their datagrams.
std::vector<Client> connectCrowd(const std::vector<int>& ports, int count, int sampleSize,
                                 std::mt19937& random) {
  std::uniform_real_distribution<float> spread(-0.5f, 0.5f);
  return connectPilots(ports, kHonestBlock, kFirstHonest, count, sampleSize, [&](Client& pilot) {
    pilot.latitude = 47.0f + spread(random);
    pilot.longitude = 8.0f + spread(random);
  });
}

// Waits until each of the sample has been told of `wanted` pilots (a callsign record each).
bool waitForSlots(const std::vector<Client>& sample, int wanted, double seconds) {
  std::vector<int> filled(sample.size(), 0);
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  char buffer[65536];
  while (Clock::now() < deadline) {
    bool all = true;
    for (std::size_t i = 0; i < sample.size(); ++i) {
      ssize_t n;
      while ((n = recv(sample[i].tcp, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        const std::string_view text(buffer, static_cast<std::size_t>(n));
        for (std::size_t at = text.find("|c|"); at != std::string_view::npos;
             at = text.find("|c|", at + 3)) {
          ++filled[i];
        }
      }
      all = all && filled[i] >= wanted;
    }
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "warning: not every sampled receiver filled its slots\n");
  return false;
}

void closeAll(std::vector<Client>& clients) {
  for (Client& client : clients) closeClient(client);
}

// What one measuring window gave: the honest pilots' receipts and the server's figures (each
// relay's, with several).
struct Window {
  Receipts receipts;
  ServerFigures server;
  std::vector<ServerFigures> relays;
  double seconds;
  double deliveredPerSecond() const { return receipts.deliveries / seconds; }
  double p50Ms() { return percentile(receipts.latenciesMicros, 0.50) / 1000.0; }
  double p99Ms() { return percentile(receipts.latenciesMicros, 0.99) / 1000.0; }
};

Window measure(const std::vector<ServerUnderTest*>& relays, PositionTraffic& traffic,
               double seconds) {
  traffic.openWindow();
  for (ServerUnderTest* relay : relays) relay->startMeasuring();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  traffic.closeWindow();
  Window window{{}, {}, {}, std::chrono::duration<double>(Clock::now() - start).count()};
  for (ServerUnderTest* relay : relays) window.relays.push_back(relay->figures());
  window.server = window.relays.front();
  window.receipts = traffic.finish();
  return window;
}

// ---- The knee ----------------------------------------------------------------------------

// Each part returns whether its honest pilots got any positions at all.
bool runKnee(const Settings& settings) {
  bool delivered = true;
  std::printf("\n## The relay's knee: N pilots within range of each other at 33 Hz (load %s)\n\n",
              loadAverage().c_str());
  std::printf(
      "| pilots | offered deliveries/s | delivered/s | loss | server CPU | p50 | p99 |"
      " longest tick: window / typical second | dropped (server's counters) |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  std::fflush(stdout);
  for (const int pilotCount : settings.pilotCounts) {
    ServerUnderTest server(settings.serverPath,
                           {{"--accounts", settings.accountsFile},
                            {"--range-nm", "500"},
                            {"--max-sessions", "10000"},
                            {"--max-reports-per-second", "100"},
                            {"--silence-timeout", "600"}},
                           settings.serverCore);
    noteUnknownOptions(server);
    std::mt19937 random(pilotCount);
    const int sampleSize = std::min(settings.sampledReceivers, pilotCount);
    std::vector<Client> pilots = connectCrowd({server.port()}, pilotCount, sampleSize, random);
    const std::vector<Client> sample(pilots.begin(), pilots.begin() + sampleSize);
    PositionTraffic traffic(pilots, sample);
    waitForSlots(sample, std::min(kSlots, pilotCount - 1), 20.0);
    traffic.startReceiving();
    std::this_thread::sleep_for(std::chrono::milliseconds(settings.quick ? 300 : 1000));
    Window window = measure({&server}, traffic, settings.seconds);
    closeAll(pilots);

    const int peersEach = std::min(kSlots, pilotCount - 1);
    const double reportsPerPilot = static_cast<double>(window.receipts.reportsSent) / pilotCount;
    const double expectedSample = reportsPerPilot * peersEach * sampleSize;
    const double scale = static_cast<double>(pilotCount) / sampleSize;
    std::printf(
        "| %d | %.0f | %.0f | %.2f%% | %.0f%% | %.2f ms | %.2f ms | %s | %s |\n", pilotCount,
        reportsPerPilot * peersEach * pilotCount / window.seconds,
        window.deliveredPerSecond() * scale,
        expectedSample > 0 ? 100.0 * (1.0 - window.receipts.deliveries / expectedSample) : 0.0,
        window.server.cpuPercent, window.p50Ms(), window.p99Ms(),
        longestTickText(window.server).c_str(), countersText(window.server).c_str());
    std::fflush(stdout);
    delivered = delivered && window.receipts.deliveries > 0;
  }
  return delivered;
}

// ---- Relays of a cluster ------------------------------------------------------------------

// nats-server on a port it picks (named on its log, stderr), pinned to a core.
class NatsUnderTest {
 public:
  NatsUnderTest(const std::string& program, int core)
      : child_(startPinned({program, "--addr", "127.0.0.1", "--port", "-1"}, core)) {
    constexpr std::string_view kListening = "Listening for client connections on ";
    std::string log;
    char buffer[4096];
    pollfd ready{child_.stderrFd, POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (log.find(kListening) == std::string::npos ||
           log.find('\n', log.find(kListening)) == std::string::npos) {
      if (Clock::now() >= deadline || poll(&ready, 1, 100) < 0) {
        throw std::runtime_error("nats-server named no port: " + log);
      }
      const ssize_t n = read(child_.stderrFd, buffer, sizeof buffer);
      if (n > 0) log.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t at = log.find(kListening) + kListening.size();
    url_ = "nats://" + log.substr(at, log.find('\n', at) - at);
  }
  ~NatsUnderTest() { stopChild(child_); }
  NatsUnderTest(const NatsUnderTest&) = delete;
  NatsUnderTest& operator=(const NatsUnderTest&) = delete;

  const std::string& url() const { return url_; }
  double cpuSeconds() const { return cpuSecondsOf(child_.pid); }

 private:
  ChildProcess child_;
  std::string url_;
};

struct ClusterRun {
  Window window;
  double natsCpuPercent = 0;
  // CPU seconds of the relays and NATS together per position report sent.
  double cpuMicrosPerReport = 0;
};

// The crowd of the knee spread over `relays` relays (alone, without NATS, when clustered is
// false), every server process on the server's core: what the relays deliver, and what they and
// NATS cost together.
ClusterRun runRelays(const Settings& settings, int relayCount, bool clustered, int pilotCount) {
  std::optional<NatsUnderTest> nats;
  if (clustered) nats.emplace(settings.natsPath, settings.serverCore);
  std::vector<std::unique_ptr<ServerUnderTest>> relays;
  std::vector<int> ports;
  for (int index = 0; index < relayCount; ++index) {
    Options options = {{"--accounts", settings.accountsFile},
                       {"--range-nm", "500"},
                       {"--max-sessions", "10000"},
                       {"--max-reports-per-second", "100"},
                       {"--silence-timeout", "600"}};
    if (clustered) {
      options.push_back({"--cluster", nats->url()});
      options.push_back({"--cluster-key", settings.clusterKeyFile});
      options.push_back({"--relay-name", "relay-" + std::to_string(index + 1)});
    }
    relays.push_back(
        std::make_unique<ServerUnderTest>(settings.serverPath, options, settings.serverCore));
    noteUnknownOptions(*relays.back());
    ports.push_back(relays.back()->port());
  }
  if (clustered) std::this_thread::sleep_for(std::chrono::seconds(2));  // heartbeats heard
  std::mt19937 random(pilotCount);
  const int sampleSize = std::min(settings.sampledReceivers, pilotCount);
  std::vector<Client> pilots = connectCrowd(ports, pilotCount, sampleSize, random);
  const std::vector<Client> sample(pilots.begin(), pilots.begin() + sampleSize);
  PositionTraffic traffic(pilots, sample);
  waitForSlots(sample, std::min(kSlots, pilotCount - 1), 30.0);
  traffic.startReceiving();
  // A receiver seats its own relay's pilots first; those of the others, whose positions come a
  // moment later, take their slots over the next slot choices.
  std::this_thread::sleep_for(std::chrono::milliseconds(settings.quick ? 300 : 5000));
  std::vector<ServerUnderTest*> measured;
  for (auto& relay : relays) measured.push_back(relay.get());
  const double natsBefore = nats ? nats->cpuSeconds() : 0;
  ClusterRun run{measure(measured, traffic, settings.seconds)};
  const double natsSeconds = nats ? nats->cpuSeconds() - natsBefore : 0;
  closeAll(pilots);
  run.natsCpuPercent = 100.0 * natsSeconds / run.window.seconds;
  double cpuSeconds = natsSeconds;
  for (const ServerFigures& relay : run.window.relays) {
    cpuSeconds += relay.cpuPercent / 100.0 * run.window.seconds;
  }
  if (run.window.receipts.reportsSent > 0) {
    run.cpuMicrosPerReport =
        1e6 * cpuSeconds / static_cast<double>(run.window.receipts.reportsSent);
  }
  return run;
}

bool runCluster(const Settings& settings) {
  const int pilotCount = settings.quick ? 30 : settings.clusterPilots;
  std::printf(
      "\n## %d pilots within range of each other at 33 Hz, over one relay and over %d"
      " relays joined through NATS, every server process on one core (load %s)\n\n",
      pilotCount, settings.relays, loadAverage().c_str());
  std::printf(
      "| relays | offered deliveries/s | delivered/s | loss | p50 | p99 | CPU per relay |"
      " NATS CPU | CPU per report | dropped (relays' counters) |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---|---:|---:|---|\n");
  std::fflush(stdout);
  struct Setup {
    int relays;
    bool clustered;
    std::string name;
  };
  const Setup setups[] = {
      {1, false, "1, alone"},
      {1, true, "1, through NATS"},
      {settings.relays, true, std::to_string(settings.relays) + ", through NATS"}};
  std::vector<ClusterRun> runs;
  bool delivered = true;
  for (const Setup& setup : setups) {
    ClusterRun run = runRelays(settings, setup.relays, setup.clustered, pilotCount);
    Window& window = run.window;
    const int sampleSize = std::min(settings.sampledReceivers, pilotCount);
    const int peersEach = std::min(kSlots, pilotCount - 1);
    const double reportsPerPilot = static_cast<double>(window.receipts.reportsSent) / pilotCount;
    const double expectedSample = reportsPerPilot * peersEach * sampleSize;
    std::string cpuEach, counters;
    for (const ServerFigures& relay : window.relays) {
      char text[32];
      std::snprintf(text, sizeof text, "%s%.0f%%", cpuEach.empty() ? "" : " + ", relay.cpuPercent);
      cpuEach += text;
      const std::string these = countersText(relay);
      if (these != "-") counters += (counters.empty() ? "" : "; ") + these;
    }
    std::printf(
        "| %s | %.0f | %.0f | %.2f%% | %.2f ms | %.2f ms | %s | %.0f%% | %.1f us | %s |\n",
        setup.name.c_str(), reportsPerPilot * peersEach * pilotCount / window.seconds,
        window.deliveredPerSecond() * pilotCount / sampleSize,
        expectedSample > 0 ? 100.0 * (1.0 - window.receipts.deliveries / expectedSample) : 0.0,
        window.p50Ms(), window.p99Ms(), cpuEach.c_str(), run.natsCpuPercent, run.cpuMicrosPerReport,
        counters.empty() ? "-" : counters.c_str());
    std::fflush(stdout);
    delivered = delivered && window.receipts.deliveries > 0;
    runs.push_back(std::move(run));
  }
  std::printf(
      "\nNATS overhead per position report (CPU of the relays and NATS together, less the"
      " relay alone): %.1f us on one relay, %.1f us over %d relays; the bare relay path"
      " costs %.1f us per report (each report delivered to %d receivers)\n",
      runs[1].cpuMicrosPerReport - runs[0].cpuMicrosPerReport,
      runs[2].cpuMicrosPerReport - runs[0].cpuMicrosPerReport, settings.relays,
      runs[0].cpuMicrosPerReport, std::min(kSlots, pilotCount - 1));
  std::fflush(stdout);
  return delivered;
}

// ---- The attack mix ----------------------------------------------------------------------

constexpr int kHonestPilots = 4;

// Four honest pilots near each other, with the attack (if any) beside them.
Window runBesideAttack(const Settings& settings, const Attack* attack, long long& actions) {
  ServerUnderTest server(settings.serverPath, {{"--accounts", settings.accountsFile}},
                         settings.serverCore);
  noteUnknownOptions(server);
  std::vector<Client> honest = connectPilots(
      {server.port()}, kHonestBlock, kFirstHonest, kHonestPilots, kHonestPilots, [](Client& pilot) {
        pilot.latitude = 47.0f + 0.02f * static_cast<float>(pilot.clientId);
        pilot.longitude = 8.0f;
      });
  PositionTraffic traffic(honest, honest);
  waitForSlots(honest, kHonestPilots - 1, 10.0);
  traffic.startReceiving();

  std::atomic<bool> stop{false}, ready{false};
  std::atomic<long long> done{0};
  AttackContext context{server.port(), settings.quick ? 0.05 : 1.0, stop, ready, done};
  std::thread attacker;
  if (attack) {
    attacker = std::thread([&] {
      try {
        attack->run(context);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", attack->name.c_str(), error.what());
        ready = true;
      }
    });
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!ready && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(settings.quick ? 300 : 1000));
  const long long actionsBefore = done;
  Window window = measure({&server}, traffic, settings.seconds);
  actions = done - actionsBefore;
  stop = true;
  if (attacker.joinable()) attacker.join();
  closeAll(honest);
  return window;
}

bool runAttacks(const Settings& settings) {
  std::printf("\n## Four honest pilots beside each attack (load %s)\n\n", loadAverage().c_str());
  std::printf(
      "| attack | honest delivered/s | of alone | p99 | longest gap | junk relayed to"
      " them | server RSS peak | server CPU | log | attack's pace | server's counters |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---|\n");
  std::fflush(stdout);
  long long actions = 0;
  Window alone = runBesideAttack(settings, nullptr, actions);
  auto row = [&](const std::string& name, Window& window, const std::string& pace) {
    std::printf(
        "| %s | %.0f | %.0f%% | %.2f ms | %.0f ms | %lld | %.1f MB | %.0f%% | %.1f KB/s |"
        " %s | %s |\n",
        name.c_str(), window.deliveredPerSecond(),
        100.0 * window.deliveredPerSecond() / alone.deliveredPerSecond(), window.p99Ms(),
        window.receipts.longestGapMicros / 1000.0, window.receipts.unusable,
        megabytes(window.server.peakResidentBytes), window.server.cpuPercent,
        window.server.logBytesPerSecond / 1024.0, pace.c_str(),
        countersText(window.server).c_str());
    std::fflush(stdout);
  };
  row("none (alone)", alone, "-");
  for (const Attack& attack : attackMix()) {
    Window window = runBesideAttack(settings, &attack, actions);
    char pace[96] = "-";
    if (!attack.actionUnit.empty()) {
      std::snprintf(pace, sizeof pace, "%.0f %s/s", actions / window.seconds,
                    attack.actionUnit.c_str());
    }
    row(attack.name, window, pace);
  }
  return alone.receipts.deliveries > 0;
}

// ---- 4,000 sessions ----------------------------------------------------------------------

bool runManySessions(const Settings& settings) {
  const double scale = settings.quick ? 0.05 : 1.0;
  // A thousand pilots flying together make the most of a core's fan-out (see the knee); the
  // other three thousand add the work every session costs: reports to check (the far pilots, at
  // 33 Hz like anyone) and places to index.
  const int honestCount = static_cast<int>(1000 * scale);
  const int farCount = static_cast<int>(500 * scale);
  const int silentCount = static_cast<int>(2500 * scale);
  std::printf(
      "\n## %d sessions: %d honest pilots together, %d far from everyone, %d silent"
      " (load %s)\n\n",
      honestCount + farCount + silentCount, honestCount, farCount, silentCount,
      loadAverage().c_str());
  ServerUnderTest server(settings.serverPath,
                         {{"--accounts", settings.accountsFile},
                          {"--max-sessions", "10000"},
                          {"--silence-timeout", "600"}},
                         settings.serverCore);
  noteUnknownOptions(server);
  std::mt19937 random(4000);
  std::uniform_real_distribution<float> latitude(-80.0f, 80.0f), longitude(-180.0f, 180.0f);
  const int sampleSize = std::min(settings.sampledReceivers, honestCount);
  std::vector<Client> honest = connectCrowd({server.port()}, honestCount, sampleSize, random);
  auto anywhere = [&](Client& pilot) {
    pilot.latitude = latitude(random);
    pilot.longitude = longitude(random);
  };
  std::vector<Client> far =
      connectPilots({server.port()}, kFarBlock, kFirstFar, farCount, 0, anywhere);
  std::vector<Client> silent =
      connectPilots({server.port()}, kSilentBlock, kFirstSilent, silentCount, 0, anywhere);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the logins first
  reportOnce(server.port(), silent);
  const std::vector<Client> sample(honest.begin(), honest.begin() + sampleSize);
  PositionTraffic honestTraffic(honest, sample);
  PositionTraffic farTraffic(far, {});
  waitForSlots(sample, std::min(kSlots, honestCount - 1), 30.0);
  honestTraffic.startReceiving();
  std::this_thread::sleep_for(std::chrono::milliseconds(settings.quick ? 300 : 2000));
  Window window = measure({&server}, honestTraffic, settings.seconds);
  farTraffic.finish();
  closeAll(honest);
  closeAll(far);
  closeAll(silent);

  const int peersEach = std::min(kSlots, honestCount - 1);
  const double expected =
      static_cast<double>(window.receipts.reportsSent) / honestCount * peersEach * sampleSize;
  std::printf(
      "| longest tick: window / typical second | stale drops | honest loss | p99 |"
      " longest gap | server CPU | server RSS | server's counters |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---|\n");
  std::printf("| %s | %lld | %.2f%% | %.2f ms | %.0f ms | %.0f%% | %.1f MB | %s |\n",
              longestTickText(window.server).c_str(),
              window.server.counted.contains("stale") ? window.server.counted.at("stale") : 0LL,
              expected > 0 ? 100.0 * (1.0 - window.receipts.deliveries / expected) : 0.0,
              window.p99Ms(), window.receipts.longestGapMicros / 1000.0, window.server.cpuPercent,
              megabytes(window.server.peakResidentBytes), countersText(window.server).c_str());
  std::fflush(stdout);
  return window.receipts.deliveries > 0;
}

// ---- 4,000 slow readers ------------------------------------------------------------------

// The server's output cap as its --help gives it ("--max-output-bytes UINT:... =65536").
std::size_t outputCapOf(const std::string& serverPath) {
  const std::string help = helpOf(serverPath);
  const std::size_t option = help.find("--max-output-bytes");
  const std::size_t equals = help.find('=', option);
  return option == std::string::npos || equals == std::string::npos
             ? 0
             : std::stoull(help.substr(equals + 1));
}

void runSlowReaders(const Settings& settings) {
  const int readerCount = settings.quick ? 200 : 4000;
  constexpr int kChatters = 4;
  const std::size_t cap = outputCapOf(settings.serverPath);
  std::printf("\n## %d readers that never read while %d pilots chat (load %s)\n\n", readerCount,
              kChatters, loadAverage().c_str());
  // The chat budgets are lifted so that the readers fill up within seconds.
  ServerUnderTest server(settings.serverPath,
                         {{"--accounts", settings.accountsFile},
                          {"--max-sessions", "10000"},
                          {"--silence-timeout", "600"},
                          {"--max-lines-per-second", "1000"},
                          {"--chat-deliveries-per-second", "100000000"},
                          {"--chat-lines-per-address", "1000"}},
                         settings.serverCore);
  noteUnknownOptions(server);
  const std::size_t residentBefore = server.residentBytes();
  std::vector<Client> readers;
  for (int i = 0; i < readerCount; ++i) {
    readers.push_back(
        connectClient(server.port(), {kFirstReader + i, "u" + std::to_string(kFirstReader + i),
                                      loopbackAddressOf(kReaderBlock, i), true, 4096, 0}));
  }
  std::vector<Client> chatters;
  for (int i = 0; i < kChatters; ++i) {
    chatters.push_back(
        connectClient(server.port(), {kFirstChatter + i, "u" + std::to_string(kFirstChatter + i),
                                      loopbackAddressOf(kChatterBlock, i)}));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  server.startMeasuring();
  const std::string line(1000, 's');
  const auto start = Clock::now();
  const auto limit = std::chrono::duration<double>(settings.quick ? 5.0 : 60.0);
  // Chat until the server has dropped nearly every reader as slow, or the time is up.
  long long slowReaders = 0;
  while (Clock::now() - start < limit && slowReaders < readerCount * 95 / 100) {
    for (const Client& chatter : chatters) {
      const std::string message = buildChatMessage(chatter.clientId, line);
      send(chatter.tcp, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      drainStream(chatter.tcp);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const ServerFigures now = server.figures();
    slowReaders = now.counted.contains("slow-reader") ? now.counted.at("slow-reader") : 0;
  }
  const double fillSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  const ServerFigures filled = server.figures();
  closeAll(readers);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::size_t residentAfter = server.residentBytes();
  closeAll(chatters);

  std::printf(
      "| readers | output cap | bound: readers x cap | server RSS before | peak |"
      " after they left | seconds | server's counters |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---|\n");
  std::printf("| %d | %zu | %.1f MB | %.1f MB | %.1f MB | %.1f MB | %.1f | %s |\n", readerCount,
              cap, megabytes(cap * static_cast<std::size_t>(readerCount)),
              megabytes(residentBefore), megabytes(filled.peakResidentBytes),
              megabytes(residentAfter), fillSeconds, countersText(filled).c_str());
  std::fflush(stdout);
}

void raiseDescriptorLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
}  // namespace skyweave::bench

int main(int argc, char** argv) {
  using namespace skyweave::bench;
  Settings settings;
  CLI::App app{"Load generator for skyweave-server"};
  app.add_option("--server", settings.serverPath, "The skyweave-server to run")
      ->capture_default_str();
  app.add_option("--pilots", settings.pilotCounts, "Pilot counts of the knee, one run each")
      ->delimiter(',');
  app.add_option("--seconds", settings.seconds, "Measured seconds per run")->capture_default_str();
  app.add_option("--sample", settings.sampledReceivers, "Receivers whose deliveries are read")
      ->capture_default_str();
  app.add_option("--server-core", settings.serverCore, "Core for the server (-1: any)")
      ->capture_default_str();
  app.add_option("--generator-core", settings.generatorCore, "Core for this program (-1: any)")
      ->capture_default_str();
  app.add_option("--only", settings.only,
                 "Parts to run: ceiling, knee, cluster, attacks, sessions, slow-readers (default: "
                 "all)")
      ->delimiter(',')
      ->check(CLI::IsMember({"ceiling", "knee", "cluster", "attacks", "sessions", "slow-readers"}));
  app.add_option("--relays", settings.relays,
                 "Relays of the cluster part, measured against one relay in the same run")
      ->capture_default_str()
      ->check(CLI::Range(2, 8));
  app.add_option("--cluster-pilots", settings.clusterPilots, "Pilots of the cluster part")
      ->capture_default_str()
      ->check(CLI::Range(2, 5000));
  app.add_option("--nats-server", settings.natsPath, "The nats-server of the cluster part")
      ->capture_default_str();
  app.add_flag("--quick", settings.quick, "Every part at small scale, to prove it works");
  CLI11_PARSE(app, argc, argv);
  if (settings.quick) {
    settings.pilotCounts = {30};
    settings.seconds = 0.5;
    settings.sampledReceivers = 10;
  }
  raiseDescriptorLimit();
  pinToCore(settings.generatorCore);

  skyweave::testing::TemporaryFolder folder;
  std::string accounts;
  for (int clientId = 1; clientId <= kLastClientId; ++clientId) {
    accounts += "u" + std::to_string(clientId) + ":pw\n";
  }
  settings.accountsFile = folder.write("accounts", accounts, 0600).string();
  settings.clusterKeyFile =
      folder.write("cluster.key", "the load tool's cluster key, 32 bytes and more\n", 0600)
          .string();

  std::printf("# skyweave-server-load: %s (load average %s)\n", settings.serverPath.c_str(),
              loadAverage().c_str());
  if (settings.wants("ceiling")) {
    // The ceiling loop moves datagrams of the size the relay sends in the load runs.
    const std::size_t recordBytes =
        reportOf({1000, -1, -1, 47.1234567f, 8.1234567f}, nowMicros()).size();
    const int peerPool =
        *std::max_element(settings.pilotCounts.begin(), settings.pilotCounts.end());
    const FanoutCeiling ceiling =
        measureFanoutCeiling(recordBytes, settings.quick ? 0.5 : 5.0, peerPool, settings.serverCore,
                             settings.generatorCore);
    std::printf(
        "\nceiling: bare recvmmsg/sendmmsg fan-out of %zu-byte datagrams to 19 of %d "
        "peers: %.0f fan-outs/s, %.1f us each, %.0f pilots at 33 Hz on one core\n",
        recordBytes, peerPool, ceiling.fanoutsPerSecond, ceiling.microsecondsPerFanout,
        ceiling.pilotsAt33Hz);
    std::fflush(stdout);
  }
  bool delivered = true;
  if (settings.wants("knee")) delivered = runKnee(settings) && delivered;
  if (settings.wants("cluster")) delivered = runCluster(settings) && delivered;
  if (settings.wants("attacks")) delivered = runAttacks(settings) && delivered;
  if (settings.wants("sessions")) delivered = runManySessions(settings) && delivered;
  if (settings.wants("slow-readers")) runSlowReaders(settings);
  return delivered ? 0 : 1;
}
