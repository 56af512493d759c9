// What a host's scheduled faults do at a moment.
#pragma once

#include <span>

#include "leg_impairment.h"
#include "weather_network.h"

namespace skyweave::weather {

// The effects of the faults (all of one host) that are on at nowMs, counted from the network's
// start; overlapping faults of a kind take the strongest. NAT remaps happen at one moment and
// are not effects (the router applies them).
FaultEffects faultEffectsAt(std::span<const Fault> hostFaults, double nowMs);

}  // namespace skyweave::weather
