/*
 * Folds one host's faults into the effects in force at nowMs. Each fault covers the half-open
 * window [at, at + seconds) in milliseconds. Blackouts combine by or, while percents and the
 * reorder hold take the largest value among overlapping faults.
 */
#include "fault_schedule.h"

#include <algorithm>

namespace skyweave::weather {

FaultEffects faultEffectsAt(std::span<const Fault> hostFaults, double nowMs) {
  FaultEffects effects;
  for (const Fault& fault : hostFaults) {
    const double startMs = fault.atSeconds * 1000.0;
    // A fault with seconds=0 is never on, because its start equals its end.
    if (nowMs < startMs || nowMs >= startMs + fault.seconds * 1000.0) continue;
    switch (fault.kind) {
      case Fault::Kind::natRemap:
        break;
      case Fault::Kind::blackout:
        effects.blackout = true;
        break;
      case Fault::Kind::lossBurst:
        effects.lossPercent = std::max(effects.lossPercent, fault.percent);
        break;
      case Fault::Kind::duplicate:
        effects.duplicatePercent = std::max(effects.duplicatePercent, fault.percent);
        break;
      case Fault::Kind::reorder:
        effects.reorderPercent = std::max(effects.reorderPercent, fault.percent);
        effects.reorderHoldMs = std::max(effects.reorderHoldMs, fault.holdMs);
        break;
    }
  }
  return effects;
}

}  // namespace skyweave::weather
