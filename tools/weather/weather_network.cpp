// The weather as a library: starts the router process (router_main.cpp), hands it the plan and
// reads back where each host's namespace is held.
#include "weather_network.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "host_namespace.h"
#include "line_channel.h"
#include "router_protocol.h"

namespace skyweave::weather {
namespace {

// How long the router gets to make every namespace and report its holders.
constexpr auto startBound = std::chrono::seconds(30);
// How long a single counters request may take before counters() gives up.
constexpr auto answerBound = std::chrono::seconds(10);
// How long stop() waits for the router to exit on its own before killing it.
constexpr auto stopGrace = std::chrono::seconds(5);
constexpr std::size_t largestHostCount = 253;  // .1 to .253 of the /24
// Bit positions of CAP_NET_ADMIN and CAP_SYS_ADMIN in the kernel's capability masks.
constexpr int capNetAdmin = 12;
constexpr int capSysAdmin = 21;

std::string dotted(std::uint32_t address) {
  in_addr in{htonl(address)};
  char text[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &in, text, sizeof text);
}

// Reads the effective capability mask, a hex number, from the CapEff line of /proc/self/status; no
// such line counts as lacking the capability.
bool hasCapability(int capability) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) == 0) {
      // The substring after "CapEff:" starts with whitespace, which stoull skips.
      const unsigned long long effective = std::stoull(line.substr(7), nullptr, 16);
      return (effective >> capability) & 1u;
    }
  }
  return false;
}

// The relay side first (.1), then the pilots in the plan's order.
std::vector<RouterHost> addressHosts(std::vector<HostPlan> plans) {
  std::vector<RouterHost> hosts;
  // Only the first entry named relaysHost supplies the relay side's profile; the loop below skips
  // every entry with that name.
  const auto relays = std::find_if(plans.begin(), plans.end(),
                                   [](const HostPlan& p) { return p.name == relaysHost; });
  hosts.push_back(RouterHost{std::string(relaysHost),
                             relays != plans.end() ? relays->profile : profileNamed("lan"), 0});
  for (HostPlan& plan : plans) {
    if (plan.name == relaysHost) continue;
    if (plan.name.empty()) throw std::invalid_argument("a weather host needs a name");
    for (const RouterHost& host : hosts) {
      if (host.name == plan.name)
        throw std::invalid_argument("two weather hosts named \"" + plan.name + "\"");
    }
    hosts.push_back(RouterHost{std::move(plan.name), std::move(plan.profile), 0});
  }
  // Checked after the relay side is added, so at most 252 pilots fit.
  if (hosts.size() > largestHostCount) throw std::invalid_argument("too many weather hosts");
  // The index decides the address: relays (index 0) get .1, the first pilot .2, and so on.
  for (std::size_t i = 0; i < hosts.size(); ++i)
    hosts[i].address = hostNetwork | static_cast<std::uint32_t>(i + 1);
  return hosts;
}

}  // namespace

// State shared by the constructor, counters() and stop(); the socket is the library's end of the
// socketpair and is closed only by stop().
struct Network::Running {
  pid_t router = -1;
  int socket = -1;
  std::unique_ptr<LineChannel> channel;
  std::vector<RouterHost> hosts;
  std::vector<pid_t> holders;
  std::vector<Counters> finalCounters;
  // Set once stop() has run; from then on counters() answers from finalCounters without talking to
  // the router.
  bool stopped = false;

  std::size_t indexOf(std::string_view host) const {
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      if (hosts[i].name == host) return i;
    }
    throw std::invalid_argument("no weather host named \"" + std::string(host) + "\"");
  }
};

std::string Network::whyUnavailable() {
  if (!hasCapability(capNetAdmin) || !hasCapability(capSysAdmin)) {
    return "the network weather needs CAP_NET_ADMIN and CAP_SYS_ADMIN (run it as root) to "
           "make network namespaces and TUN devices";
  }
  if (access("/dev/net/tun", R_OK | W_OK) != 0) {
    return std::string("the network weather needs /dev/net/tun: ") + std::strerror(errno);
  }
  return {};
}

// Works in a fixed order: check the process can build the weather, address the hosts, check the
// faults, then fork the router and exchange the plan for its ready report.
Network::Network(std::vector<HostPlan> hosts, std::uint64_t seed, std::vector<Fault> faults)
    : running_(std::make_unique<Running>()) {
  if (const std::string reason = whyUnavailable(); !reason.empty())
    throw std::runtime_error(reason);
  RouterPlan plan{addressHosts(std::move(hosts)), seed, std::move(faults)};
  // Checks the faults' hosts here, where the caller can hear about it.
  [[maybe_unused]] const WeatherRouter checked(plan.hosts, plan.seed, plan.faults);
  running_->hosts = plan.hosts;

  int ends[2];
  // SOCK_CLOEXEC keeps both ends out of any program exec'd later; dup2 clears that flag on the
  // copies at 0 and 1, so the router keeps its socket as standard input and output.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw std::runtime_error(std::string("cannot make the weather router's socket: ") +
                             std::strerror(errno));
  }
  const char* program = SKYWEAVE_WEATHER_ROUTER_PROGRAM;
  const pid_t router = fork();
  if (router == 0) {
    // Only async-signal-safe calls between fork and exec: the caller may have threads.
    if (dup2(ends[1], STDIN_FILENO) < 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(127);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent drops the child's end, so that closing ends[0] in stop() gives the router end of
  // input, and the router exiting gives this side end of file.
  close(ends[1]);
  if (router < 0) {
    close(ends[0]);
    throw std::runtime_error(std::string("cannot start the weather router: ") +
                             std::strerror(errno));
  }
  running_->router = router;
  running_->socket = ends[0];
  running_->channel = std::make_unique<LineChannel>(ends[0]);

  // Kept when the plan cannot be written or no report arrives in time; otherwise replaced by the
  // report's error, which is empty on success.
  std::string reason = "the weather router did not answer (see its messages above)";
  try {
    if (running_->channel->writeLine(encodePlan(plan))) {
      if (const auto line = running_->channel->waitLine(startBound)) {
        RouterReady ready = decodeReady(*line);
        reason = ready.error;
        running_->holders = std::move(ready.holders);
      }
    }
  } catch (const std::invalid_argument& error) {
    reason = error.what();
  }
  // A report with no error but the wrong number of holders also counts as failure; stop() reaps
  // the router before the throw.
  if (!reason.empty() || running_->holders.size() != running_->hosts.size()) {
    stop();
    throw std::runtime_error("cannot start the network weather: " + reason);
  }
}

Network::~Network() { stop(); }

std::string Network::address(std::string_view host) const {
  return dotted(running_->hosts[running_->indexOf(host)].address);
}

std::vector<std::string> Network::runIn(std::string_view host) const {
  const pid_t holder = running_->holders.at(running_->indexOf(host));
  return {SKYWEAVE_WEATHER_JOIN_PROGRAM, std::to_string(holder), "--"};
}

// Each call before stop() asks the router for every host's counters and keeps the whole list, so a
// later call after stop() returns what was last read.
Counters Network::counters(std::string_view host) const {
  const std::size_t index = running_->indexOf(host);
  if (!running_->stopped) {
    if (!running_->channel->writeLine(countersRequest))
      throw std::runtime_error("the weather router has ended");
    const auto line = running_->channel->waitLine(answerBound);
    if (!line) throw std::runtime_error("the weather router did not report its counters");
    running_->finalCounters = decodeCounters(*line);
  }
  // An index past the stored list, for instance when nothing was ever read, gives all-zero
  // counters.
  if (index >= running_->finalCounters.size()) return {};
  return running_->finalCounters[index];
}

// Safe to call more than once: a second call returns at once because stopped is set.
void Network::stop() {
  Running& run = *running_;
  if (run.stopped) return;
  // Empty holders mean the router never reported ready, so no counters are requested; the name
  // relaysHost merely makes the request, since every host's counters come back at once.
  if (!run.holders.empty()) {
    try {
      counters(relaysHost);
    } catch (const std::runtime_error&) {
      // The counters stay as last read.
    }
  }
  // Set before the socket closes so that counters() never writes to a closed channel again.
  run.stopped = true;
  if (run.socket >= 0) close(run.socket);  // the router ends at the end of its input
  run.socket = -1;
  // No child to reap when fork failed or never ran.
  if (run.router <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + stopGrace;
  // Polls every 10 ms; waitpid returns 0 while the router still runs, and after stopGrace the
  // router is killed and reaped.
  while (waitpid(run.router, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(run.router, SIGKILL);
      waitpid(run.router, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run.router = -1;
}

}  // namespace skyweave::weather
