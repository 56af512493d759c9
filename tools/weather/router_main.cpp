// skyweave-weather-router: the weather's router process, started by the weather library
// (weather_network.cpp) with its socket as standard input and output. It reads the plan, makes
// one namespace per host, reports their holders, then forwards every packet between the hosts'
// TUN devices as the pure router (weather_router.h) decides, answering counter requests, until
// the library closes the socket. Its namespaces end with it.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "host_namespace.h"
#include "line_channel.h"
#include "router_protocol.h"
#include "weather_router.h"

namespace {

using namespace skyweave::weather;

constexpr int controlFd = 0;
constexpr auto planBound = std::chrono::seconds(20);
constexpr std::size_t packetBytes = 65536;

double nowMs(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) * 1e3 +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e6;
}

// Reads every packet waiting on the host's device into the router.
void readDevice(WeatherRouter& router, std::size_t host, int device, const timespec& start) {
  std::vector<std::uint8_t> packet(packetBytes);
  for (;;) {
    const ssize_t got = read(device, packet.data(), packet.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    router.arrive(host, std::vector<std::uint8_t>(packet.begin(), packet.begin() + got),
                  nowMs(start));
  }
}

void deliverDue(WeatherRouter& router, const std::vector<std::unique_ptr<HostNamespace>>& hosts,
                const timespec& start, bool& warned) {
  for (const Outgoing& out : router.due(nowMs(start))) {
    if (write(hosts[out.toHost]->device(), out.packet.data(), out.packet.size()) < 0 && !warned) {
      std::fprintf(stderr, "skyweave-weather-router: cannot hand a packet to a host: %s\n",
                   std::strerror(errno));
      warned = true;
    }
  }
}

std::vector<Counters> allCounters(const WeatherRouter& router) {
  std::vector<Counters> counters;
  for (std::size_t i = 0; i < router.hostCount(); ++i) counters.push_back(router.counters(i));
  return counters;
}

int run() {
  LineChannel control(controlFd);
  const auto planLine = control.waitLine(planBound);
  if (!planLine) {
    std::fprintf(stderr, "skyweave-weather-router: no plan on standard input\n");
    return 2;
  }
  RouterPlan plan;
  std::vector<std::unique_ptr<HostNamespace>> hosts;
  RouterReady ready;
  try {
    plan = decodePlan(*planLine);
    for (const RouterHost& host : plan.hosts) {
      hosts.push_back(std::make_unique<HostNamespace>(host.address));
      ready.holders.push_back(hosts.back()->holder());
    }
  } catch (const std::exception& error) {
    ready = RouterReady{error.what(), {}};
    control.writeLine(encodeReady(ready));
    return 1;
  }
  WeatherRouter router(plan.hosts, plan.seed, plan.faults);
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  if (!control.writeLine(encodeReady(ready))) return 1;

  std::vector<pollfd> watched{{controlFd, POLLIN, 0}};
  for (const auto& host : hosts) watched.push_back({host->device(), POLLIN, 0});
  bool warned = false;
  for (;;) {
    timespec wait{};
    timespec* bound = nullptr;
    if (const auto next = router.nextDueMs()) {
      const double leftMs = std::max(0.0, *next - nowMs(start));
      wait.tv_sec = static_cast<time_t>(leftMs / 1e3);
      wait.tv_nsec = static_cast<long>(std::fmod(leftMs, 1e3) * 1e6);
      bound = &wait;
    }
    if (ppoll(watched.data(), watched.size(), bound, nullptr) < 0 && errno != EINTR) {
      std::fprintf(stderr, "skyweave-weather-router: poll failed: %s\n", std::strerror(errno));
      return 1;
    }
    if (watched[0].revents != 0) {
      if (!control.fill()) return 0;  // the library is done (or gone): the weather ends
      while (const auto request = control.nextLine()) {
        if (*request != countersRequest) {
          std::fprintf(stderr, "skyweave-weather-router: unknown request ignored\n");
        } else if (!control.writeLine(encodeCounters(allCounters(router)))) {
          return 0;
        }
      }
    }
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      if (watched[i + 1].revents & POLLIN) readDevice(router, i, hosts[i]->device(), start);
    }
    deliverDue(router, hosts, start, warned);
  }
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  return run();
}
