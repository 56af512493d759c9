#pragma once

namespace skyweave {

// Switches the simulator's plane-path override for the user's aircraft (element 0 of
// "sim/operation/override/override_planepath") and records it in planePathOverridden.
void setPlanePathOverride(int on);

}  // namespace skyweave
