/*
 * Simulates one direction of a link, packet by packet. decide draws a fixed set of random numbers,
 * then applies loss, the bottleneck queue, the jittered delay, per-flow order, reorder holds,
 * slotting and duplication. State kept between calls: the two-state burst flag, when the
 * bottleneck next frees, the leave times still queued, and each flow's latest departure. All of it
 * relies on arrivals coming in time order.
 */
#include "leg_impairment.h"

#include <algorithm>
#include <cmath>

namespace skyweave::weather {
namespace {

// Flows whose last packet has left are forgotten once this many are remembered.
constexpr std::size_t flowsBeforePruning = 4096;
// The normal jitter is cut at this many deviations, so a leg has a least delay.
constexpr double normalJitterLimit = 2.0;

}  // namespace

double Leg::minimumDelayMs() const {
  // Uniform jitter reaches at most jitterMs either way; normal jitter, cut at two deviations,
  // reaches at most 2 * jitterMs. Example: delay 50 with normal jitter 10 gives a least delay of
  // 30.
  const double spread =
      jitter == JitterDistribution::normal ? normalJitterLimit * jitterMs : jitterMs;
  return std::max(0.0, delayMs - spread);
}

LegImpairment::LegImpairment(const Leg& leg, std::uint64_t seed) : leg_(leg), random_(seed) {}

double LegImpairment::drawDelayMs() {
  double offset = 0;
  if (leg_.jitter == JitterDistribution::uniform) {
    // Maps a draw in [0,1) to [-1,1), then scales it by jitterMs.
    offset = (2.0 * random_.uniform() - 1.0) * leg_.jitterMs;
  } else {
    offset = random_.normal(normalJitterLimit) * leg_.jitterMs;
  }
  // Clamped so that a large negative offset never gives a negative delay.
  return std::max(0.0, leg_.delayMs + offset);
}

double LegImpairment::bottleneckLeaveMs(std::size_t bytes, double arrivalMs, bool& dropped) {
  dropped = false;
  if (leg_.rateKbitPerSecond <= 0) return arrivalMs;
  // Drops the records of packets that have left by this arrival, so the deque holds only those
  // still queued.
  while (!bottleneckQueue_.empty() && bottleneckQueue_.front() <= arrivalMs)
    bottleneckQueue_.pop_front();
  // queuePackets 0 leaves the queue unbounded.
  if (leg_.queuePackets > 0 &&
      bottleneckQueue_.size() >= static_cast<std::size_t>(leg_.queuePackets)) {
    dropped = true;
    return arrivalMs;
  }
  // kbit/s is bits per millisecond.
  const double sendingMs = static_cast<double>(bytes) * 8.0 / leg_.rateKbitPerSecond;
  // Sending starts at the later of the link freeing and the arrival: free at 15, arrival at 12, 10
  // ms of sending, so the packet leaves at 25.
  bottleneckFreeAtMs_ = std::max(bottleneckFreeAtMs_, arrivalMs) + sendingMs;
  bottleneckQueue_.push_back(bottleneckFreeAtMs_);
  return bottleneckFreeAtMs_;
}

double LegImpairment::inFlowOrder(const FlowKey& flow, double departureMs, double arrivalMs) {
  if (flowDepartureMs_.size() >= flowsBeforePruning) {
    // Only flows whose last departure is at or before this arrival are forgotten. If 4096 or more
    // remain, the sweep runs again on the next call.
    std::erase_if(flowDepartureMs_,
                  [arrivalMs](const auto& entry) { return entry.second <= arrivalMs; });
  }
  // A new flow starts at 0, so its first packet's departure is unchanged.
  double& previous = flowDepartureMs_[flow];
  departureMs = std::max(departureMs, previous);
  previous = departureMs;
  return departureMs;
}

Decision LegImpairment::decide(const FlowKey& flow, std::size_t bytes, double arrivalMs,
                               const FaultEffects& faults) {
  // The draws, always the same ones in the same order.
  const double burstStep = random_.uniform();
  const double burstLoss = random_.uniform();
  const double randomLoss = random_.uniform();
  const double faultLoss = random_.uniform();
  const double delayMs = drawDelayMs();
  const double reorder = random_.uniform();
  const double duplicate = random_.uniform();
  const auto below = [](double draw, double percent) { return draw * 100.0 < percent; };

  Decision decision;
  if (leg_.burstEnterPercent > 0) {
    // In the bad state the stay percent applies, otherwise the enter percent. With an enter
    // percent of 0 the flag is never set.
    burstBad_ = below(burstStep, burstBad_ ? leg_.burstStayPercent : leg_.burstEnterPercent);
  }
  decision.lost = faults.blackout || (burstBad_ && below(burstLoss, leg_.burstLossPercent)) ||
                  below(randomLoss, leg_.lossPercent) || below(faultLoss, faults.lossPercent);
  // Lost packets return before the bottleneck, so they take no room in its queue.
  if (decision.lost) return decision;

  bool queueFull = false;
  const double leftBottleneckMs = bottleneckLeaveMs(bytes, arrivalMs, queueFull);
  if (queueFull) {
    decision.lost = true;
    return decision;
  }
  double departureMs = inFlowOrder(flow, leftBottleneckMs + delayMs, arrivalMs);

  // One draw serves both reorder chances; when both apply, the fault's hold wins.
  const bool faultHold = below(reorder, faults.reorderPercent);
  if (faultHold || below(reorder, leg_.reorderPercent)) {
    // Held back past the flow's order, which later packets keep from the time before the hold.
    decision.heldBack = true;
    // The hold is added after inFlowOrder has recorded the flow's time, so later packets of the
    // flow may overtake this one.
    departureMs += faultHold ? faults.reorderHoldMs : leg_.reorderHoldMs;
  }
  // Rounds up to the next slot boundary: with a 10 ms slot, a departure at 23 becomes 30.
  if (leg_.slotMs > 0) departureMs = std::ceil(departureMs / leg_.slotMs) * leg_.slotMs;
  decision.deliverAtMs = departureMs;
  if (below(duplicate, leg_.duplicatePercent) || below(duplicate, faults.duplicatePercent)) {
    // The copy is delivered at the same time as the original.
    decision.duplicateAtMs = departureMs;
  }
  return decision;
}

}  // namespace skyweave::weather
