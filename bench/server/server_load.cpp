// skyweave-server-load: logs N pilots in to a real skyweave-server on loopback, sends their
// position reports at 33 Hz, all within range of each other, and measures what arrives: report
// deliveries per second, loss, the server's CPU, and the time from a report's sending to its
// delivery. Also measures the machine's ceiling, a bare recvmmsg/sendmmsg fan-out loop.
//
// The server runs pinned to one core and this generator to the other. Only a sample of the
// pilots read their UDP socket (reading every delivery of 1,600 pilots would take more than a
// core); the others' sockets fill and drop, as the ceiling loop's peers do.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fanout_ceiling.h"
#include "link/client_messages.h"
#include "link/login_digest.h"
#include "link/number_format.h"
#include "pinned_process.h"
#include "support/socket_address.h"

namespace skyweave::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kReportsPerSecond = 33.0;
constexpr int kSlots = 19;

long long nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

struct Options {
  std::string serverPath = SKYWEAVE_SERVER_PATH;
  std::vector<int> pilotCounts = {100, 400, 800, 1200, 1600};
  double seconds = 10.0;
  int sampledReceivers = 100;
  int serverCore = 0;
  int generatorCore = 1;
  bool quick = false;
};

struct Pilot {
  int clientId;
  int tcp = -1;
  int udp = -1;
  float latitude, longitude;
};

struct StepResult {
  int pilots;
  double offeredPerSecond;    // deliveries the sent reports call for, all receivers
  double deliveredPerSecond;  // measured on the sample, scaled to all receivers
  double loss;
  double serverCpuPercent;
  double p50Micros, p99Micros;
  std::string serverStats;  // the server's last statistics line
};

int readPort(int fd) {
  std::string line;
  char c;
  pollfd ready{fd, POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&ready, 1, 10000) > 0 &&
         read(fd, &c, 1) == 1) {
    line.push_back(c);
  }
  if (!line.starts_with("listening on ")) throw std::runtime_error("server did not start");
  return std::stoi(line.substr(line.rfind(':') + 1));
}

// A report whose fortieth value, which the server forwards verbatim, is the sending time in
// microseconds.
std::string reportOf(const Pilot& pilot, long long sentMicros) {
  std::string message;
  appendInt(message, "", pilot.clientId);
  message += kPositionKeyword;
  const float values[] = {10.5f, 200.25f, -31.0f, pilot.latitude, pilot.longitude, 1524.5f,
                          2.5f, -1.25f, 271.5f};
  for (const float value : values) appendFloat(message, "|", value);
  for (int field = 10; field <= 27; ++field) appendFloat(message, "|", 0.5f);
  for (int field = 28; field <= 32; ++field) appendInt(message, "|", 1);
  for (int field = 33; field <= 39; ++field) appendFloat(message, "|", 0.75f);
  message += "|" + std::to_string(sentMicros);
  appendFloat(message, "|", 123456.0f);
  appendFloat(message, "|", 123457.0f);
  return message;
}

long long sentMicrosOf(std::string_view record) {
  // "N|l|f1|...|f40|": the text between the last two bars.
  if (record.size() < 2) return -1;
  record.remove_suffix(1);
  const std::size_t bar = record.rfind('|');
  if (bar == std::string_view::npos) return -1;
  return std::atoll(std::string(record.substr(bar + 1)).c_str());
}

// The first sampleSize pilots are the ones whose deliveries are read.
std::vector<Pilot> logIn(int count, int sampleSize, int port, std::mt19937& random) {
  std::uniform_real_distribution<float> spread(-0.5f, 0.5f);
  std::vector<Pilot> pilots;
  const sockaddr_in server = skyweave::testing::loopbackAddress(port);
  for (int i = 0; i < count; ++i) {
    Pilot pilot{1000 + i, -1, -1, 47.0f + spread(random), 8.0f + spread(random)};
    pilot.tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(pilot.tcp, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
      throw std::runtime_error("connect failed after " + std::to_string(i) + " pilots");
    }
    const std::string user = "pilot" + std::to_string(i);
    const std::string callsign = "P" + std::to_string(i);
    const std::string lines =
        buildLoginMessage(pilot.clientId, user, loginDigest(pilot.clientId, user, "pw")) +
        buildPlaneMessage(pilot.clientId, "C:\\Sim\\Aircraft\\Test\\t.acf") +
        buildCallsignMessage(pilot.clientId, callsign, 0) +
        buildCrewMessage(pilot.clientId, 0, "", 0);
    if (send(pilot.tcp, lines.data(), lines.size(), MSG_NOSIGNAL) < 0) {
      throw std::runtime_error("login failed");
    }
    pilot.udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (i < sampleSize) {
      // A sampled receiver must not lose what the server delivered while this core is busy.
      const int bytes = 4 << 20;
      setsockopt(pilot.udp, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
    }
    sockaddr_in local = skyweave::testing::loopbackAddress(0);
    bind(pilot.udp, reinterpret_cast<sockaddr*>(&local), sizeof local);
    pilots.push_back(pilot);
  }
  return pilots;
}

// Sends every pilot's report once per period until stop; counts the reports sent inside
// [windowStart, windowEnd).
void sendReports(const std::vector<Pilot>& pilots, int port, const std::atomic<bool>& stop,
                 const std::atomic<long long>& windowStart,
                 const std::atomic<long long>& windowEnd, std::atomic<long long>& reportsSent) {
  const sockaddr_in server = skyweave::testing::loopbackAddress(port);
  const auto period = std::chrono::duration<double>(1.0 / kReportsPerSecond);
  auto next = Clock::now();
  while (!stop) {
    long long inWindow = 0;
    for (const Pilot& pilot : pilots) {
      const long long sentAt = nowMicros();
      const std::string report = reportOf(pilot, sentAt);
      sendto(pilot.udp, report.data(), report.size(), 0,
             reinterpret_cast<const sockaddr*>(&server), sizeof server);
      if (sentAt >= windowStart && sentAt < windowEnd) ++inWindow;
    }
    reportsSent += inWindow;
    next += std::chrono::duration_cast<Clock::duration>(period);
    const auto now = Clock::now();
    if (next > now) {
      std::this_thread::sleep_until(next);
    } else {
      next = now;  // behind: send again at once, without a burst to catch up
    }
  }
}

struct Receipts {
  long long deliveries = 0;
  std::vector<long long> latenciesMicros;
};

// Reads the sampled receivers' sockets until stop, counting deliveries of reports sent inside
// [windowStart, windowEnd).
void receiveReports(const std::vector<Pilot>& sample, const std::atomic<bool>& stop,
                    const std::atomic<long long>& windowStart,
                    const std::atomic<long long>& windowEnd, Receipts& receipts) {
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  for (const Pilot& pilot : sample) {
    epoll_event event{EPOLLIN, {}};
    event.data.fd = pilot.udp;
    epoll_ctl(epoll, EPOLL_CTL_ADD, pilot.udp, &event);
  }
  constexpr int kBatch = 64;
  std::vector<std::array<char, 1500>> buffers(kBatch);
  std::vector<iovec> vectors(kBatch);
  std::vector<mmsghdr> headers(kBatch);
  std::vector<epoll_event> events(256);
  while (!stop) {
    const int ready = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 50);
    for (int e = 0; e < ready; ++e) {
      for (;;) {
        for (int i = 0; i < kBatch; ++i) {
          vectors[i] = {buffers[i].data(), buffers[i].size()};
          headers[i] = {};
          headers[i].msg_hdr.msg_iov = &vectors[i];
          headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int count = recvmmsg(events[e].data.fd, headers.data(), kBatch, MSG_DONTWAIT,
                                   nullptr);
        if (count <= 0) break;
        const long long receivedAt = nowMicros();
        for (int i = 0; i < count; ++i) {
          const long long sent =
              sentMicrosOf(std::string_view(buffers[i].data(), headers[i].msg_len));
          if (sent < windowStart || sent >= windowEnd) continue;
          ++receipts.deliveries;
          receipts.latenciesMicros.push_back(receivedAt - sent);
        }
      }
    }
  }
  close(epoll);
}

// Waits until each sampled receiver has been told of min(19, N - 1) pilots.
bool waitForSlots(const std::vector<Pilot>& sample, int pilotCount, double seconds) {
  const int wanted = std::min(kSlots, pilotCount - 1);
  std::vector<int> filled(sample.size(), 0);
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  char buffer[65536];
  while (Clock::now() < deadline) {
    bool all = true;
    for (std::size_t i = 0; i < sample.size(); ++i) {
      ssize_t n;
      while ((n = recv(sample[i].tcp, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        // Each slot entry starts with a callsign record "N|c|...".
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
  return false;
}

double percentile(std::vector<long long>& values, double fraction) {
  if (values.empty()) return 0;
  const std::size_t at = std::min(values.size() - 1,
                                  static_cast<std::size_t>(fraction * values.size()));
  std::nth_element(values.begin(), values.begin() + at, values.end());
  return static_cast<double>(values[at]);
}

StepResult runStep(const Options& options, int pilotCount) {
  ChildProcess server = startPinned(
      {options.serverPath, "--listen", "127.0.0.1", "--port", "0", "--range-nm", "500",
       "--max-sessions", "10000", "--max-reports-per-second", "100", "--silence-timeout", "600",
       "--stats-interval", "1"},
      options.serverCore);
  const int port = readPort(server.stdoutFd);
  // The server's own statistics lines, the last of which tells what it dropped and why.
  std::string lastStats;
  std::thread statsReader([&] {
    std::string line;
    char c;
    while (read(server.stdoutFd, &c, 1) == 1) {
      if (c != '\n') {
        line.push_back(c);
        continue;
      }
      lastStats = line;
      line.clear();
    }
  });
  std::mt19937 random(pilotCount);
  const int sampleSize = std::min<int>(options.sampledReceivers, pilotCount);
  std::vector<Pilot> pilots = logIn(pilotCount, sampleSize, port, random);
  const std::vector<Pilot> sample(pilots.begin(), pilots.begin() + sampleSize);

  std::atomic<bool> stop{false};
  std::atomic<long long> reportsSent{0};
  std::atomic<long long> windowStart{std::numeric_limits<long long>::max()};
  std::atomic<long long> windowEnd{std::numeric_limits<long long>::max()};
  Receipts receipts;
  std::thread sender(sendReports, std::cref(pilots), port, std::cref(stop),
                     std::cref(windowStart), std::cref(windowEnd), std::ref(reportsSent));
  const bool slotsFilled = waitForSlots(sample, pilotCount, 20.0);
  if (!slotsFilled) std::fprintf(stderr, "warning: not every sampled receiver filled its slots\n");
  std::thread receiver(receiveReports, std::cref(sample), std::cref(stop), std::cref(windowStart),
                       std::cref(windowEnd), std::ref(receipts));

  std::this_thread::sleep_for(std::chrono::milliseconds(options.quick ? 300 : 1000));
  const double cpuBefore = cpuSecondsOf(server.pid);
  const auto start = Clock::now();
  windowStart = nowMicros();
  windowEnd = std::numeric_limits<long long>::max();
  std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
  windowEnd = nowMicros();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpuAfter = cpuSecondsOf(server.pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // deliveries in flight
  const long long sentInWindow = reportsSent;
  stop = true;
  sender.join();
  receiver.join();
  stopChild(server);  // its stdout ends, and so does the reader
  statsReader.join();
  for (Pilot& pilot : pilots) {
    close(pilot.tcp);
    close(pilot.udp);
  }

  const int peersEach = std::min(kSlots, pilotCount - 1);
  // Every pilot sends alike, so each receiver's peers sent sentInWindow / N reports each.
  const double reportsPerPilot = static_cast<double>(sentInWindow) / pilotCount;
  const double expectedSample = reportsPerPilot * peersEach * sampleSize;
  const double scale = static_cast<double>(pilotCount) / sampleSize;
  StepResult result{pilotCount,
                    reportsPerPilot * peersEach * pilotCount / elapsed,
                    static_cast<double>(receipts.deliveries) * scale / elapsed,
                    expectedSample > 0 ? 1.0 - receipts.deliveries / expectedSample : 0.0,
                    100.0 * (cpuAfter - cpuBefore) / elapsed,
                    percentile(receipts.latenciesMicros, 0.50),
                    percentile(receipts.latenciesMicros, 0.99),
                    lastStats};
  return result;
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
  Options options;
  CLI::App app{"Load generator for skyweave-server"};
  app.add_option("--server", options.serverPath, "The skyweave-server to run")->capture_default_str();
  app.add_option("--pilots", options.pilotCounts, "Pilot counts, one run each")->delimiter(',');
  app.add_option("--seconds", options.seconds, "Measured seconds per run")->capture_default_str();
  app.add_option("--sample", options.sampledReceivers, "Receivers whose deliveries are read")
      ->capture_default_str();
  app.add_option("--server-core", options.serverCore, "Core for the server (-1: any)")
      ->capture_default_str();
  app.add_option("--generator-core", options.generatorCore, "Core for this program (-1: any)")
      ->capture_default_str();
  app.add_flag("--quick", options.quick, "A few seconds in all: 30 pilots, to prove it works");
  CLI11_PARSE(app, argc, argv);
  if (options.quick) {
    options.pilotCounts = {30};
    options.seconds = 1.0;
    options.sampledReceivers = 10;
  }
  raiseDescriptorLimit();
  pinToCore(options.generatorCore);

  // The ceiling loop moves datagrams of the size the relay sends in the load runs.
  const std::size_t recordBytes = reportOf({1000, -1, -1, 47.1234567f, 8.1234567f}, nowMicros())
                                      .size();
  const int peerPool = *std::max_element(options.pilotCounts.begin(), options.pilotCounts.end());
  const FanoutCeiling ceiling =
      measureFanoutCeiling(recordBytes, options.quick ? 0.5 : 5.0, peerPool, options.serverCore,
                           options.generatorCore);
  std::printf("ceiling: bare recvmmsg/sendmmsg fan-out of %zu-byte datagrams to 19 of %d peers: "
              "%.0f fan-outs/s, %.1f us each, %.0f pilots at 33 Hz on one core\n",
              recordBytes, peerPool, ceiling.fanoutsPerSecond, ceiling.microsecondsPerFanout, ceiling.pilotsAt33Hz);
  std::printf("| pilots | offered deliveries/s | delivered/s | loss | server CPU | p50 | p99 |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);
  bool anyDelivered = false;
  for (const int pilots : options.pilotCounts) {
    const StepResult r = runStep(options, pilots);
    anyDelivered = anyDelivered || r.deliveredPerSecond > 0;
    std::printf("| %d | %.0f | %.0f | %.2f%% | %.0f%% | %.2f ms | %.2f ms |\n", r.pilots,
                r.offeredPerSecond, r.deliveredPerSecond, 100.0 * r.loss, r.serverCpuPercent,
                r.p50Micros / 1000.0, r.p99Micros / 1000.0);
    std::fprintf(stderr, "%d pilots, server's last line: %s\n", r.pilots, r.serverStats.c_str());
    std::fflush(stdout);
  }
  return anyDelivered ? 0 : 1;
}
