/*
 * Once per change of view type, for a user in the co-pilot's seat, flips a negative pilot's-head X
 * offset to positive; the last view type is kept between calls.
 */
#include "aircraft/copilot_view.h"

#include "shell/host_data.h"
#include "shell/session_state.h"
#include "wire/vocabulary.h"

namespace skyweave {
namespace {

// Starts at 0, so a first call with a nonzero view type counts as a change.
int lastViewType = 0;

}  // namespace

void adjustCopilotView() {
  const int viewType = readInt(ownAircraftRefs[own::view_type]);
  if (viewType != lastViewType && preferences.cockpitPosition == kCoPilotSeat) {
    const float headX = readFloat(ownAircraftRefs[own::pilots_head_x]);
    if (headX < 0.0f) {
      writeFloat(ownAircraftRefs[own::pilots_head_x], headX * -1.0f);
    }
  }
  lastViewType = viewType;
}

}  // namespace skyweave
