// One direction of one host's connection as a pure function of the packets that reach it: each
// packet's fate (lost, or delivered at a time, maybe twice) from its flow, size and arrival time,
// with no sockets and no clock, so a table can check it.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <unordered_map>

#include "ip_packet.h"
#include "weather_network.h"
#include "weather_random.h"

namespace skyweave::weather {

// What the host's scheduled faults add at a moment (see fault_schedule.h).
struct FaultEffects {
  bool blackout = false;
  double lossPercent = 0;
  double duplicatePercent = 0;
  double reorderPercent = 0;
  double reorderHoldMs = 0;
};

struct Decision {
  bool lost = false;
  double deliverAtMs = 0;
  std::optional<double> duplicateAtMs;  // a second copy's time, when the packet is duplicated
  bool heldBack = false;
};

class LegImpairment {
 public:
  LegImpairment(const Leg& leg, std::uint64_t seed);

  // The fate of a packet of `bytes` in `flow` that reaches this leg at arrivalMs. Arrivals come
  // in time order. The steps, in a real path's order: blackout and loss (random, bursty, a
  // fault's), the bottleneck's queue, the delay with its jitter (never earlier than the flow's
  // packet before), the reorder hold, the transmission slot, duplication. Every packet draws the
  // same random numbers whatever its fate, so one packet's fate never shifts another's draws.
  Decision decide(const FlowKey& flow, std::size_t bytes, double arrivalMs,
                  const FaultEffects& faults);

 private:
  double drawDelayMs();
  double bottleneckLeaveMs(std::size_t bytes, double arrivalMs, bool& dropped);
  double inFlowOrder(const FlowKey& flow, double departureMs, double arrivalMs);

  Leg leg_;
  Random random_;
  bool burstBad_ = false;
  double bottleneckFreeAtMs_ = 0;
  std::deque<double> bottleneckQueue_;  // when each packet at the bottleneck has left it
  std::unordered_map<FlowKey, double, FlowKeyHash> flowDepartureMs_;
};

}  // namespace skyweave::weather
