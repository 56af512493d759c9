/*
 * Keeps one motion track per slot, plus a count of the slots whose track holds samples, so
 * placingAircraftEachFrame answers without a scan. Each frame's pass takes every shown slot's pose
 * for the instant, turns it from Earth-fixed into geodetic and then local coordinates, and writes
 * the slot to the host.
 */
#include "inbound/frame_placement.h"

#include <array>

#include "inbound/motion_track.h"
#include "shell/host_api.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

std::array<MotionTrack, kSlotCount> tracks;
// Raised when a sample lands in an empty track and lowered when a track holding samples is
// cleared, so it always equals the number of non-empty tracks.
int slotsWithTracks = 0;

}  // namespace

bool motionSampleIsLate(int slot, const SampleFields& fields) {
  return tracks[slot].behind(fields.sequence);
}

void takeMotionSample(int slot, const SampleFields& fields, double arrivalSeconds) {
  const PlaneSlot& plane = planes[slot];
  MotionTrack& track = tracks[slot];
  // An empty track never counts a sample as behind, so take fills it here and the count stays
  // right.
  if (track.empty()) ++slotsWithTracks;
  // Stamped with when the sample was taken, not when it arrived: arriving at 100.0 s with ageMs
  // 250 gives 99.75 s.
  const MotionSample sample{
      arrivalSeconds - fields.ageMs / 1000.0,
      fields.sequence,
      earthFixedOf({plane.latitude, plane.longitude, plane.elevation}),
      plane.theta,
      plane.phi,
      plane.psi,
  };
  track.take(sample, arrivalSeconds);
}

void forgetMotion(int slot) {
  // Clearing an empty track would lower the count twice.
  if (tracks[slot].empty()) return;
  tracks[slot].clear();
  --slotsWithTracks;
}

void forgetAllMotion() {
  for (int slot = 0; slot < kSlotCount; ++slot) forgetMotion(slot);
}

bool placingAircraftEachFrame() { return slotsWithTracks > 0; }

void placeAircraftForFrame(double nowSeconds) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    PlaneSlot& plane = planes[slot];
    if (tracks[slot].empty() || !plane.inSight) continue;
    // The user's own aircraft only while its crew's pilot flies it.
    if (slot == kUserSlot && !planePathOverridden) continue;
    const std::optional<MotionPose> pose = tracks[slot].poseAt(nowSeconds);
    if (!pose) continue;
    const Geodetic place = geodeticOf(pose->place);
    double local[3];
    XPLMWorldToLocal(place.latitudeDeg, place.longitudeDeg, place.elevationMeters, &local[0],
                     &local[1], &local[2]);
    plane.x = static_cast<float>(local[0]);
    plane.y = static_cast<float>(local[1]);
    plane.z = static_cast<float>(local[2]);
    plane.latitude = static_cast<float>(place.latitudeDeg);
    plane.longitude = static_cast<float>(place.longitudeDeg);
    // The geodetic fields are kept in step too, so that later conversions from them agree with the
    // place shown.
    plane.elevation = static_cast<float>(place.elevationMeters);
    plane.theta = pose->theta;
    plane.phi = pose->phi;
    plane.psi = pose->psi;
    plane.writeToHost();
  }
}

}  // namespace skyweave
