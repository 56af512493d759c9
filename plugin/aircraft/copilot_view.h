#pragma once

#include "shell/host_api.h"

namespace skyweave {

// Draw callback: for a user in the co-pilot's seat, mirrors a left-hand head offset to the right
// whenever the view type changes. Always returns 1.
int adjustCopilotView(XPLMDrawingPhase phase, int isBefore, void* refcon);

}  // namespace skyweave
