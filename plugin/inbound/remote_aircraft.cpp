#include "inbound/remote_aircraft.h"

#include <cmath>

#include "aircraft/plane_path_override.h"
#include "inbound/server_records.h"
#include "link/number_format.h"
#include "prefs/flight_modes.h"
#include "shell/host_api.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

// Field numbers (0-based) of the record's groups.
enum Field {
  kX = 0, kY, kZ, kLatitude, kLongitude, kElevation, kTheta, kPhi, kPsi,
  kFlapRatio, kFlapRatio2, kSpeedbrakeRatio, kSlatRatio, kWingSweep, kYokePitch, kYokeRoll,
  kYokeYaw,
  kGear0,
  kBeacon = 27, kLanding, kStrobe, kNav, kTaxi,
  kThrottle0,
};
constexpr int kGears = 10;
constexpr int kThrottles = 8;
enum Group { kPositionGroup, kControlsGroup, kGearGroup, kLightsGroup, kThrottleGroup };

// The slot a datagram drives, switching the plane-path override as the crewed mode requires.
int targetSlot(int number) {
  if (preferences.flightMode == kCrewed && planeCrewIds[number] == preferences.crewID &&
      preferences.cockpitPosition > kPilotSeat) {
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

// Whether the group matched and its real fields first..last all read as finite numbers: a NaN
// or an infinity must never reach the simulator.
bool usable(const PositionFields& fields, Group group, int first, int last) {
  if (!fields.groupMatched[group]) {
    return false;
  }
  for (int field = first; field <= last; ++field) {
    if (!std::isfinite(real(fields, field))) {
      return false;
    }
  }
  return true;
}

// The position group: the aircraft's place in the user's local frame, its latitude, longitude,
// elevation and attitude; kept as it was unless the group is usable and the place is finite.
void fillPosition(PlaneSlot& plane, const PositionFields& fields) {
  if (!usable(fields, kPositionGroup, kX, kPsi)) {
    return;
  }
  const auto local =
      convertRemotePosition(fields.text[kLatitude], fields.text[kLongitude],
                            fields.text[kElevation], fields.text[kX], fields.text[kY], fields.text[kZ]);
  const float x = static_cast<float>(local[0]);
  const float y = static_cast<float>(local[1]);
  const float z = static_cast<float>(local[2]);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
    return;
  }
  plane.x = x;
  plane.y = y;
  plane.z = z;
  plane.latitude = real(fields, kLatitude);
  plane.longitude = real(fields, kLongitude);
  plane.elevation = real(fields, kElevation);
  plane.theta = real(fields, kTheta);
  plane.phi = real(fields, kPhi);
  plane.psi = real(fields, kPsi);
}

// Fills the slot from the groups that can be used; the others keep the slot's own earlier values.
void fillSlot(PlaneSlot& plane, const PositionFields& fields) {
  fillPosition(plane, fields);
  if (usable(fields, kControlsGroup, kFlapRatio, kYokeYaw)) {
    plane.flapRatio = real(fields, kFlapRatio);
    plane.flapRatio2 = real(fields, kFlapRatio2);
    plane.speedbrakeRatio = real(fields, kSpeedbrakeRatio);
    plane.slatRatio = real(fields, kSlatRatio);
    plane.wingSweep = real(fields, kWingSweep);
    plane.yokePitch = real(fields, kYokePitch);
    plane.yokeRoll = real(fields, kYokeRoll);
    plane.yokeYaw = real(fields, kYokeYaw);
  }
  if (usable(fields, kGearGroup, kGear0, kGear0 + kGears - 1)) {
    for (int gear = 0; gear < kGears; ++gear) {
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
  if (usable(fields, kThrottleGroup, kThrottle0, kThrottle0 + kThrottles - 1)) {
    for (int engine = 0; engine < kThrottles; ++engine) {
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
  plane.writeToHost();
}

}  // namespace skyweave
