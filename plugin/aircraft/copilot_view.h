#pragma once

namespace skyweave {

// Called on every frame: for a user in the co-pilot's seat, mirrors a left-hand head offset to
// the right whenever the view type changes.
void adjustCopilotView();

}  // namespace skyweave
