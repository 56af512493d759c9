// The network weather: hosts in network namespaces of their own, joined by one router that
// forwards their IP packets with the delay, jitter, loss, duplication, reordering, rate limit and
// NAT of a named profile, so that TCP and UDP both meet a real Internet connection's faults.
//
// Every host has a private IPv4 address on a TUN device in an anonymous namespace; the
// namespaces are held only by the router's processes, so even a killed run leaves nothing behind,
// and no address outside them is ever used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skyweave::weather {

// How a leg's delay varies around its mean. Jitter never reorders the packets of one flow: a
// packet leaves no earlier than the one before it in its flow; only the reorder knob reorders.
enum class JitterDistribution {
  uniform,  // evenly spread over delayMs +- jitterMs
  normal,   // standard deviation jitterMs, cut at two deviations either side
};

// One direction of a host's connection. Zero turns a knob off.
struct Leg {
  double delayMs = 0;
  double jitterMs = 0;
  JitterDistribution jitter = JitterDistribution::normal;
  double lossPercent = 0;  // each packet lost on its own
  // Bursty loss in the Gilbert-Elliott form: per packet, the chance of entering the bad state
  // from the good one, the chance of staying in the bad state once there, and the share of
  // packets lost while in it.
  double burstEnterPercent = 0;
  double burstStayPercent = 0;
  double burstLossPercent = 100;
  double duplicatePercent = 0;
  // The share of packets held back by reorderHoldMs, letting later ones pass.
  double reorderPercent = 0;
  double reorderHoldMs = 0;
  double rateKbitPerSecond = 0;  // a bottleneck's rate; 0 for none
  int queuePackets = 0;  // packets waiting at the bottleneck beyond which it drops; 0: no bound
  double slotMs = 0;     // packets leave only at multiples of this (a busy radio's slots)

  // The least delay this leg ever gives a packet.
  double minimumDelayMs() const;
};

// up: from the host towards the relay side; down: from the relay side to the host.
struct Profile {
  std::string name;
  Leg up, down;
};

// The named profiles: lan, home, regional-p95, international, bad-wifi, stress. Throws
// std::invalid_argument naming the known profiles when `name` is none of them.
const Profile& profileNamed(std::string_view name);
std::vector<std::string> profileNames();

// A scheduled fault on one host, both directions, times counted from the network's start.
struct Fault {
  enum class Kind {
    natRemap,   // the host's NAT gives each UDP flow a new source port (TCP flows keep theirs)
    blackout,   // every packet lost for `seconds`
    lossBurst,  // `percent` of packets lost for `seconds`
    duplicate,  // `percent` of packets sent twice for `seconds`
    reorder,    // `percent` of packets held back by holdMs for `seconds`
  };
  double atSeconds = 0;
  double seconds = 0;  // unused by natRemap, which happens at one moment
  Kind kind = Kind::blackout;
  std::string host = {};
  double percent = 100;
  double holdMs = 50;
};

struct HostPlan {
  std::string name;
  Profile profile;
};

// Packets per direction of a host, as the router decided their fate.
struct DirectionCounters {
  std::uint64_t forwarded = 0;   // handed on, duplicates included
  std::uint64_t lost = 0;        // by random or bursty loss, a fault, a full queue or the NAT
  std::uint64_t duplicated = 0;  // extra copies sent
  std::uint64_t heldBack = 0;    // held back by the reorder knob or a reorder fault
};
struct Counters {
  DirectionCounters up, down;
};

// The relay side's host, always present: nats-server and the relays run there.
inline constexpr std::string_view relaysHost = "relays";

// The running weather. The constructor creates one namespace per host (plus "relays" with the
// lan profile unless the plan names it) and starts the router; it returns once every host is up,
// and throws std::runtime_error saying why otherwise (for instance not root). Traffic between two
// hosts passes the sender's up leg and the receiver's down leg. The same seed and the same packets
// at the same moments give the same fate to every packet. The destructor stops the router, which
// takes every namespace with it. Use one object from one thread at a time.
class Network {
 public:
  Network(std::vector<HostPlan> hosts, std::uint64_t seed, std::vector<Fault> faults = {});
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // Empty when this process can build the weather; otherwise why not (no root, no TUN device),
  // for a test to skip with and a program to print.
  static std::string whyUnavailable();

  // The host's private IPv4 address, dotted. Throws std::invalid_argument for an unknown host.
  std::string address(std::string_view host) const;
  // An argv prefix that runs a command inside the host's network namespace, for instance
  // {".../skyweave-weather-join", "1234", "--"}. Throws std::invalid_argument for an unknown host.
  std::vector<std::string> runIn(std::string_view host) const;
  // The host's packet counters so far; after stop(), their final values.
  Counters counters(std::string_view host) const;
  // Stops the router and with it every namespace; the destructor calls it.
  void stop();

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};

}  // namespace skyweave::weather
