#include "inbound/remote_aircraft.h"

#include <cmath>

#include "aircraft/plane_path_override.h"
#include "wire/server_records.h"
#include "wire/number_format.h"
#include "wire/flight_modes.h"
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
constexpr int kFieldCount = 40;
enum Group { kPositionGroup, kControlsGroup, kGearGroup, kLightsGroup, kThrottleGroup, kGroupCount };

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

// The groups of real numbers and their fields, first to last.
struct RealGroup {
  Group group;
  int first, last;
};
constexpr RealGroup kRealGroups[] = {
    {kPositionGroup, kX, kPsi},
    {kControlsGroup, kFlapRatio, kYokeYaw},
    {kGearGroup, kGear0, kGear0 + kGears - 1},
    {kThrottleGroup, kThrottle0, kThrottle0 + kThrottles - 1},
};

// A record's fields as numbers: each real field of a matched group read once, and whether each
// group can be used - it matched and, for the reals, every field is a finite number: a NaN or
// an infinity must never reach the simulator.
struct FieldValues {
  std::array<float, kFieldCount> real{};
  std::array<bool, kGroupCount> usable{};
};

FieldValues readValues(const PositionFields& fields) {
  FieldValues values;
  for (const RealGroup& group : kRealGroups) {
    if (!fields.groupMatched[group.group]) {
      continue;
    }
    bool finite = true;
    for (int field = group.first; field <= group.last; ++field) {
      values.real[field] = parseFloat(fields.text[field]);
      finite = finite && std::isfinite(values.real[field]);
    }
    values.usable[group.group] = finite;
  }
  values.usable[kLightsGroup] = fields.groupMatched[kLightsGroup];
  return values;
}

// The position group: the aircraft's place in the user's local frame, its latitude, longitude,
// elevation and attitude; kept as it was unless the group is usable and the place is finite.
void fillPosition(PlaneSlot& plane, const FieldValues& values) {
  if (!values.usable[kPositionGroup]) {
    return;
  }
  const std::array<float, kFieldCount>& real = values.real;
  const auto local = convertRemotePosition(real[kLatitude], real[kLongitude], real[kElevation],
                                           real[kX], real[kY], real[kZ]);
  const float x = static_cast<float>(local[0]);
  const float y = static_cast<float>(local[1]);
  const float z = static_cast<float>(local[2]);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
    return;
  }
  plane.x = x;
  plane.y = y;
  plane.z = z;
  plane.latitude = real[kLatitude];
  plane.longitude = real[kLongitude];
  plane.elevation = real[kElevation];
  plane.theta = real[kTheta];
  plane.phi = real[kPhi];
  plane.psi = real[kPsi];
}

// Fills the slot from the groups that can be used; the others keep the slot's own earlier values.
void fillSlot(PlaneSlot& plane, const PositionFields& fields) {
  const FieldValues values = readValues(fields);
  const std::array<float, kFieldCount>& real = values.real;
  fillPosition(plane, values);
  if (values.usable[kControlsGroup]) {
    plane.flapRatio = real[kFlapRatio];
    plane.flapRatio2 = real[kFlapRatio2];
    plane.speedbrakeRatio = real[kSpeedbrakeRatio];
    plane.slatRatio = real[kSlatRatio];
    plane.wingSweep = real[kWingSweep];
    plane.yokePitch = real[kYokePitch];
    plane.yokeRoll = real[kYokeRoll];
    plane.yokeYaw = real[kYokeYaw];
  }
  if (values.usable[kGearGroup]) {
    for (int gear = 0; gear < kGears; ++gear) {
      plane.gearDeploy[gear] = real[kGear0 + gear];
    }
  }
  if (values.usable[kLightsGroup]) {
    plane.beaconLights = parseInt(fields.text[kBeacon]);
    plane.landingLights = parseInt(fields.text[kLanding]);
    plane.strobeLights = parseInt(fields.text[kStrobe]);
    plane.navLights = parseInt(fields.text[kNav]);
    plane.taxiLight = parseInt(fields.text[kTaxi]);
  }
  if (values.usable[kThrottleGroup]) {
    for (int engine = 0; engine < kThrottles; ++engine) {
      plane.throttle[engine] = real[kThrottle0 + engine];
    }
  }
}

}  // namespace

std::array<double, 3> convertRemotePosition(float latitude, float longitude, float elevation,
                                            float x, float y, float z) {
  std::array<double, 3> converted{};
  XPLMWorldToLocal(latitude, longitude, elevation, &converted[0], &converted[1], &converted[2]);
  const std::array<double, 3> sent{x, y, z};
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
