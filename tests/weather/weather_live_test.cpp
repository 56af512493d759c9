// The weather between real namespaces: packets sent by one host's kernel meet the profile on their
// way to another's. Only what cannot hang on timing luck is checked: shares within wide bounds,
// delays never below a leg's least delay, and events awaited by bounded polls.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "weather_network.h"

namespace skyweave::weather {
namespace {

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Bounds every blocking call on the socket, so a broken weather fails the test instead of hanging
// it.
void boundWaits(int fd) {
  const timeval bound{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
}

// A socket made inside the host's namespace; it stays there whichever thread then uses it.
int socketIn(const Network& network, std::string_view host, int type) {
  const std::string space = "/proc/" + network.runIn(host).at(1) + "/ns/net";
  const int target = open(space.c_str(), O_RDONLY | O_CLOEXEC);
  const int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (target < 0 || home < 0 || setns(target, CLONE_NEWNET) != 0)
    throw std::runtime_error("cannot enter " + space);
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  boundWaits(fd);
  if (setns(home, CLONE_NEWNET) != 0) std::abort();  // the test thread must not stay elsewhere
  close(target);
  close(home);
  return fd;
}

sockaddr_in endpoint(const std::string& address, std::uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &in.sin_addr);
  return in;
}

std::uint16_t localPort(int fd) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length);
  return ntohs(in.sin_port);
}

// A bound socket of the given type on the host's address, any free port.
int boundSocket(const Network& network, std::string_view host, int type) {
  const int fd = socketIn(network, host, type);
  const sockaddr_in in = endpoint(network.address(host), 0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) {
    throw std::runtime_error("cannot bind in " + std::string(host));
  }
  return fd;
}

double monotonicMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Probe {
  std::uint32_t sequence;
  double sentMs;
};

struct Seen {
  int copies = 0;
  int distinct = 0;
  int late = 0;  // first copies that arrived after a later-sent packet
  double leastDelayMs = 1e9;
};

void receiveWaiting(int fd, std::set<std::uint32_t>& got, std::uint32_t& highest, Seen& seen) {
  Probe probe;
  while (recv(fd, &probe, sizeof probe, MSG_DONTWAIT) == sizeof probe) {
    ++seen.copies;
    seen.leastDelayMs = std::min(seen.leastDelayMs, monotonicMs() - probe.sentMs);
    if (!got.insert(probe.sequence).second) continue;
    ++seen.distinct;
    if (seen.distinct > 1 && probe.sequence < highest) ++seen.late;
    highest = std::max(highest, probe.sequence);
  }
}

// Sends `count` numbered datagrams from one host to another, a few at a time, and
// collects them until the line has been quiet for a second.
Seen sendThrough(const Network& network, std::string_view from, std::string_view to, int count) {
  Socket receiver(boundSocket(network, to, SOCK_DGRAM));
  const int receiveBytes = 8 << 20;  // holds every probe, however late the test thread reads
  setsockopt(receiver.fd(), SOL_SOCKET, SO_RCVBUFFORCE, &receiveBytes, sizeof receiveBytes);
  Socket sender(boundSocket(network, from, SOCK_DGRAM));
  const sockaddr_in destination = endpoint(network.address(to), localPort(receiver.fd()));
  std::set<std::uint32_t> got;
  std::uint32_t highest = 0;
  Seen seen;
  pollfd waiting{receiver.fd(), POLLIN, 0};
  for (int i = 0; i < count; ++i) {
    const Probe probe{static_cast<std::uint32_t>(i), monotonicMs()};
    sendto(sender.fd(), &probe, sizeof probe, 0, reinterpret_cast<const sockaddr*>(&destination),
           sizeof destination);
    if (i % 5 == 4) {
      poll(&waiting, 1, 2);  // paces the sender and keeps the receiver's buffer short
      receiveWaiting(receiver.fd(), got, highest, seen);
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && poll(&waiting, 1, 1000) == 1) {
    receiveWaiting(receiver.fd(), got, highest, seen);
  }
  return seen;
}

// The weather needs root; without it every test here is skipped, saying why.
class WeatherLive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string reason = Network::whyUnavailable(); !reason.empty()) {
      GTEST_SKIP() << "skipped: " << reason;
    }
  }
};

TEST_F(WeatherLive, SharesOfLossDuplicationAndReorderingAndTheLeastDelay) {
  const Leg everyKnob{.delayMs = 30,
                      .jitterMs = 10,
                      .lossPercent = 10,
                      .duplicatePercent = 10,
                      .reorderPercent = 10,
                      .reorderHoldMs = 40};
  // Each direction its own figures, so that a leg applied the wrong way round shows.
  const Leg quieterDown{
      .delayMs = 15, .jitterMs = 3, .jitter = JitterDistribution::uniform, .lossPercent = 4};
  for (const Profile& profile : {Profile{"every knob", everyKnob, quieterDown},
                                 profileNamed("regional-p95"), profileNamed("stress")}) {
    Network network({{"pilot", profile}}, 11);
    // Pilot to relays passes the pilot's up leg (then the relay side's, which is lan's); relays
    // to pilot its down leg.
    for (const bool up : {true, false}) {
      SCOPED_TRACE(profile.name + (up ? " up" : " down"));
      const Leg& leg = up ? profile.up : profile.down;
      constexpr int sent = 2000;
      const Seen seen = up ? sendThrough(network, "pilot", relaysHost, sent)
                           : sendThrough(network, relaysHost, "pilot", sent);
      const auto near = [](double seenPercent, double expectedPercent) {
        return std::abs(seenPercent - expectedPercent) <= 0.5 * expectedPercent + 2;
      };
      EXPECT_PRED2(near, 100.0 * (sent - seen.distinct) / sent, leg.lossPercent);
      EXPECT_PRED2(near, 100.0 * (seen.copies - seen.distinct) / seen.distinct,
                   leg.duplicatePercent);
      EXPECT_PRED2(near, 100.0 * seen.late / seen.distinct, leg.reorderPercent);
      EXPECT_GE(seen.leastDelayMs, leg.minimumDelayMs());
      // Only packets held back arrive late: the jitter never reorders the flow.
      const Counters counters = network.counters("pilot");
      const DirectionCounters& direction = up ? counters.up : counters.down;
      EXPECT_LE(static_cast<std::uint64_t>(seen.late), direction.heldBack);
      EXPECT_PRED2(near, 100.0 * direction.lost / sent, leg.lossPercent);
    }
  }
}

TEST_F(WeatherLive, NatRemapGivesUdpANewSourcePortWhileTcpSurvives) {
  // Late enough that the connection and the first datagrams are set up well before it.
  constexpr double remapAtSeconds = 4;
  Network network({{"pilot", profileNamed("lan")}}, 5,
                  {{.atSeconds = remapAtSeconds, .kind = Fault::Kind::natRemap, .host = "pilot"}});

  Socket listener(boundSocket(network, relaysHost, SOCK_STREAM));
  ASSERT_EQ(listen(listener.fd(), 1), 0);
  Socket client(socketIn(network, "pilot", SOCK_STREAM));
  const sockaddr_in server = endpoint(network.address(relaysHost), localPort(listener.fd()));
  ASSERT_EQ(connect(client.fd(), reinterpret_cast<const sockaddr*>(&server), sizeof server), 0)
      << strerror(errno);
  Socket accepted(accept(listener.fd(), nullptr, nullptr));
  boundWaits(accepted.fd());
  const auto exchange = [&] {
    char byte = 't';
    if (send(client.fd(), &byte, 1, 0) != 1 || recv(accepted.fd(), &byte, 1, 0) != 1) return false;
    return send(accepted.fd(), &byte, 1, 0) == 1 && recv(client.fd(), &byte, 1, 0) == 1;
  };
  ASSERT_TRUE(exchange());

  Socket receiver(boundSocket(network, relaysHost, SOCK_DGRAM));
  Socket pilot(boundSocket(network, "pilot", SOCK_DGRAM));
  const std::uint16_t insidePort = localPort(pilot.fd());
  const sockaddr_in to = endpoint(network.address(relaysHost), localPort(receiver.fd()));
  std::vector<std::uint16_t> portsSeen;  // each source port the receiver saw, in turn
  sockaddr_in from{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (portsSeen.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    sendto(pilot.fd(), "u", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    pollfd waiting{receiver.fd(), POLLIN, 0};
    char byte;
    socklen_t length = sizeof from;
    if (poll(&waiting, 1, 50) == 1 &&
        recvfrom(receiver.fd(), &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &length) == 1 &&
        (portsSeen.empty() || portsSeen.back() != ntohs(from.sin_port))) {
      portsSeen.push_back(ntohs(from.sin_port));
    }
  }
  ASSERT_EQ(portsSeen.size(), 2u) << "no remap seen";
  EXPECT_EQ(portsSeen[0], insidePort);
  EXPECT_NE(portsSeen[1], insidePort);

  // An answer to the new port reaches the pilot's socket.
  sendto(receiver.fd(), "r", 1, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  pollfd answer{pilot.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&answer, 1, 10000), 1) << "the answer to the new port was lost";

  // The TCP connection kept its port and still carries bytes both ways.
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  getpeername(accepted.fd(), reinterpret_cast<sockaddr*>(&peer), &length);
  EXPECT_EQ(ntohs(peer.sin_port), localPort(client.fd()));
  EXPECT_TRUE(exchange());
}

TEST_F(WeatherLive, StoppingLeavesNoNamespaceHolderBehind) {
  std::vector<pid_t> holders;
  {
    Network network({{"pilot", profileNamed("home")}, {"copilot", profileNamed("bad-wifi")}}, 1);
    for (const char* host : {"relays", "pilot", "copilot"})
      holders.push_back(std::stoi(network.runIn(host).at(1)));
    for (const pid_t holder : holders) EXPECT_EQ(kill(holder, 0), 0);
  }
  for (const pid_t holder : holders) EXPECT_NE(kill(holder, 0), 0) << holder;
}

TEST_F(WeatherLive, TheJoinProgramRunsACommandInsideAHost) {
  Network network({{"pilot", profileNamed("lan")}}, 1);
  std::string command;
  for (const std::string& part : network.runIn("pilot")) command += part + " ";
  // Inside, the host's device has the host's address.
  command += "cat /proc/net/fib_trie";
  FILE* output = popen(command.c_str(), "r");
  ASSERT_NE(output, nullptr);
  std::string text;
  char chunk[4096];
  while (const std::size_t got = fread(chunk, 1, sizeof chunk, output)) text.append(chunk, got);
  EXPECT_EQ(pclose(output), 0);
  EXPECT_NE(text.find(network.address("pilot")), std::string::npos) << text;
  EXPECT_EQ(network.address("pilot"), "10.213.0.2");
  EXPECT_EQ(network.address(relaysHost), "10.213.0.1");
}

TEST_F(WeatherLive, WithoutTheCapabilitiesItSaysWhy) {
  // setpriv (util-linux) takes the two capabilities away from the weather program.
  const std::string command = std::string("setpriv --bounding-set=-net_admin,-sys_admin ") +
                              "--inh-caps=-net_admin,-sys_admin " SKYWEAVE_WEATHER_PROGRAM
                              " pilot=home </dev/null 2>&1";
  FILE* output = popen(command.c_str(), "r");
  ASSERT_NE(output, nullptr);
  std::string text;
  char chunk[4096];
  while (const std::size_t got = fread(chunk, 1, sizeof chunk, output)) text.append(chunk, got);
  EXPECT_NE(pclose(output), 0);
  EXPECT_NE(text.find("needs CAP_NET_ADMIN and CAP_SYS_ADMIN"), std::string::npos) << text;
}

}  // namespace
}  // namespace skyweave::weather
