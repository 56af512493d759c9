#include "aircraft/plane_path_override.h"

#include "shell/host_api.h"
#include "shell/session_state.h"

namespace skyweave {

void setPlanePathOverride(int on) {
  // Looked up at each switch: it happens rarely, and only when the crewed mode changes hands.
  XPLMDataRef overrideRef = XPLMFindDataRef("sim/operation/override/override_planepath");
  int value = on;
  XPLMSetDatavi(overrideRef, &value, 0, 1);
  planePathOverridden = on;
}

}  // namespace skyweave
