#include "aircraft/copilot_view.h"

#include "prefs/flight_modes.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

int lastViewType = 0;

}  // namespace

int adjustCopilotView(XPLMDrawingPhase, int, void*) {
  const int viewType = XPLMGetDatai(ownAircraftRefs[own::view_type]);
  if (viewType != lastViewType && preferences.cockpitPosition == kCoPilotSeat) {
    const float headX = XPLMGetDataf(ownAircraftRefs[own::pilots_head_x]);
    if (headX < 0.0f) {
      XPLMSetDataf(ownAircraftRefs[own::pilots_head_x], headX * -1.0f);
    }
  }
  lastViewType = viewType;
  return 1;
}

}  // namespace skyweave
