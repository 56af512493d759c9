#include "inbound/remote_aircraft.h"

#include <cmath>

#include "aircraft/plane_path_override.h"
#include "inbound/server_records.h"
#include "link/number_format.h"
#include "shell/host_api.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

constexpr int kCrewed = 1;
constexpr int kSolo = 0;

// Field numbers (0-based) of the record's groups.
enum Field {
  kX = 0, kY, kZ, kLatitude, kLongitude, kElevation, kTheta, kPhi, kPsi,
  kFlapRatio, kFlapRatio2, kSpeedbrakeRatio, kSlatRatio, kWingSweep, kYokePitch, kYokeRoll,
  kYokeYaw,
  kGear0,
  kBeacon = 27, kLanding, kStrobe, kNav, kTaxi,
  kThrottle0,
};
enum Group { kPositionGroup, kControlsGroup, kGearGroup, kLightsGroup, kThrottleGroup };

// The slot a datagram drives, switching the plane-path override as the crewed mode requires.
int targetSlot(int number) {
  if (preferences.flightMode == kCrewed && planeCrewIds[number] == preferences.crewID &&
      preferences.cockpitPosition > 0) {
    if (!planePathOverridden) {
      setPlanePathOverride(1);
    }
    return 0;
  }
  if (preferences.flightMode == kSolo && planePathOverridden) {
    setPlanePathOverride(0);
  }
  return number;
}

float real(const PositionFields& fields, int field) { return parseFloat(fields.text[field]); }

// Fills the slot from the groups that matched; the others keep the slot's own earlier values.
void fillSlot(PlaneSlot& plane, const PositionFields& fields) {
  if (fields.groupMatched[kPositionGroup]) {
    const auto local =
        convertRemotePosition(fields.text[kLatitude], fields.text[kLongitude],
                              fields.text[kElevation], fields.text[kX], fields.text[kY], fields.text[kZ]);
    plane.x = static_cast<float>(local[0]);
    plane.y = static_cast<float>(local[1]);
    plane.z = static_cast<float>(local[2]);
    plane.latitude = real(fields, kLatitude);
    plane.longitude = real(fields, kLongitude);
    plane.elevation = real(fields, kElevation);
    plane.theta = real(fields, kTheta);
    plane.phi = real(fields, kPhi);
    plane.psi = real(fields, kPsi);
  }
  if (fields.groupMatched[kControlsGroup]) {
    plane.flapRatio = real(fields, kFlapRatio);
    plane.flapRatio2 = real(fields, kFlapRatio2);
    plane.speedbrakeRatio = real(fields, kSpeedbrakeRatio);
    plane.slatRatio = real(fields, kSlatRatio);
    plane.wingSweep = real(fields, kWingSweep);
    plane.yokePitch = real(fields, kYokePitch);
    plane.yokeRoll = real(fields, kYokeRoll);
    plane.yokeYaw = real(fields, kYokeYaw);
  }
  if (fields.groupMatched[kGearGroup]) {
    for (int gear = 0; gear < 10; ++gear) {
      plane.gearDeploy[gear] = real(fields, kGear0 + gear);
    }
  }
  if (fields.groupMatched[kLightsGroup]) {
    plane.beaconLights = parseInt(fields.text[kBeacon]);
    plane.landingLights = parseInt(fields.text[kLanding]);
    plane.strobeLights = parseInt(fields.text[kStrobe]);
    plane.navLights = parseInt(fields.text[kNav]);
    plane.taxiLight = parseInt(fields.text[kTaxi]);
  }
  if (fields.groupMatched[kThrottleGroup]) {
    for (int engine = 0; engine < 8; ++engine) {
      plane.throttle[engine] = real(fields, kThrottle0 + engine);
    }
  }
}

}  // namespace

std::array<double, 3> convertRemotePosition(std::string_view latitude, std::string_view longitude,
                                            std::string_view elevation, std::string_view x,
                                            std::string_view y, std::string_view z) {
  std::array<double, 3> converted{};
  XPLMWorldToLocal(parseFloat(latitude), parseFloat(longitude), parseFloat(elevation),
                   &converted[0], &converted[1], &converted[2]);
  const std::array<double, 3> sent{parseFloat(x), parseFloat(y), parseFloat(z)};
  const double apart =
      std::hypot(sent[0] - converted[0], sent[1] - converted[1], sent[2] - converted[2]);
  return apart <= kFrameAgreementMeters ? sent : converted;
}

void applyDatagramRecord(int number, char type, std::string_view rest) {
  const int slot = targetSlot(number);
  if (type != kPositionRecord) {
    return;
  }
  PlaneSlot& plane = planes[slot];
  fillSlot(plane, parsePositionFields(rest));
  if (slot == XPLM_USER_AIRCRAFT || planesHeld) {
    plane.writeToHost();
  }
}

}  // namespace skyweave
