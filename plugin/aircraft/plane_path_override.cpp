#include "aircraft/plane_path_override.h"

#include "shell/host_data.h"
#include "shell/session_state.h"

namespace skyweave {

void setPlanePathOverride(int on) {
  // Looked up at each switch: it happens rarely, and only when the crewed mode changes hands.
  XPLMDataRef overrideRef = XPLMFindDataRef("sim/operation/override/override_planepath");
  int value = on;
  writeInts(overrideRef, &value, 1);
  planePathOverridden = on;
}

}  // namespace skyweave
