#include "inbound/session_traffic.h"

#include "inbound/frame_placement.h"
#include "inbound/model_matching.h"
#include "inbound/receive_loop.h"
#include "shell/host_data.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

// Where an aircraft of a closed session goes: to the user's antipode, far below the ground, and
// as far away in local coordinates, since a slot's local position is what the simulator shows.
constexpr float kOutOfSightLocalMeters = 1.0e7f;
constexpr float kOutOfSightElevationMeters = -1.0e6f;

void putOutOfSight(PlaneSlot& plane, float userLatitude, float userLongitude) {
  plane.x = kOutOfSightLocalMeters;
  plane.y = -kOutOfSightLocalMeters;
  plane.z = kOutOfSightLocalMeters;
  plane.latitude = -userLatitude;
  plane.longitude = userLongitude < 0 ? userLongitude + 180.0f : userLongitude - 180.0f;
  plane.elevation = kOutOfSightElevationMeters;
  plane.inSight = false;
  plane.writeToHost();
}

}  // namespace

void forgetSessionTraffic() {
  discardUnframedText();
  forgetModelMatching();
  forgetAllMotion();
  const float userLatitude = readFloat(ownAircraftRefs[own::latitude]);
  const float userLongitude = readFloat(ownAircraftRefs[own::longitude]);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    planeCallsigns[slot].clear();
    planeCrewIds[slot].clear();
    planeModelNames[slot] = startUpModelName(slot);
    if (slot != XPLM_USER_AIRCRAFT) {
      putOutOfSight(planes[slot], userLatitude, userLongitude);
    }
  }
}

}  // namespace skyweave
