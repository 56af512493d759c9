#include "inbound/remote_aircraft.h"

#include <cmath>
#include <optional>

#include "aircraft/plane_path_override.h"
#include "inbound/frame_placement.h"
#include "shell/host_api.h"
#include "shell/session_state.h"
#include "wire/number_format.h"
#include "wire/sample_fields.h"
#include "wire/server_records.h"
#include "wire/vocabulary.h"

namespace skyweave {
namespace {

// The slot a datagram drives, switching the plane-path override as the crewed mode requires.
int targetSlot(int number) {
  if (preferences.flightMode == kCrewed && planeCrewIds[number] == preferences.crewID &&
      preferences.cockpitPosition > kPilotSeat) {
    if (!planePathOverridden) {
      setPlanePathOverride(1);
    }
    return kUserSlot;
  }
  if (preferences.flightMode == kSolo && planePathOverridden) {
    setPlanePathOverride(0);
  }
  return number;
}

// The groups of real numbers, first to last; the lights are the other group.
constexpr position::Group kRealGroups[] = {position::kPositionGroup, position::kControlsGroup,
                                           position::kGearGroup, position::kThrottleGroup};

// A record's fields as numbers: each real field of a matched group read once, and whether each
// group can be used - it matched and, for the reals, every field is a finite number: a NaN or
// an infinity must never reach the simulator.
struct FieldValues {
  std::array<float, kForwardedPositionFields> real{};
  std::array<bool, position::kGroupCount> usable{};
};

FieldValues readValues(const PositionFields& fields) {
  FieldValues values;
  for (const position::Group group : kRealGroups) {
    if (!fields.groupMatched[group]) {
      continue;
    }
    bool finite = true;
    const position::GroupFields& range = position::kGroupFields[group];
    for (int field = range.first; field < range.first + range.count; ++field) {
      values.real[field] = parseFloat(fields.text[field]);
      finite = finite && std::isfinite(values.real[field]);
    }
    values.usable[group] = finite;
  }
  values.usable[position::kLightsGroup] = fields.groupMatched[position::kLightsGroup];
  return values;
}

// The position group: the aircraft's place in the user's local frame, its latitude, longitude,
// elevation and attitude; kept as it was unless the group is usable and the place is finite.
bool fillPosition(PlaneSlot& plane, const FieldValues& values) {
  if (!values.usable[position::kPositionGroup]) {
    return false;
  }
  const std::array<float, kForwardedPositionFields>& real = values.real;
  const auto local = convertRemotePosition(real[position::kLatitude], real[position::kLongitude],
                                           real[position::kElevation], real[position::kLocalX],
                                           real[position::kLocalY], real[position::kLocalZ]);
  const float x = static_cast<float>(local[0]);
  const float y = static_cast<float>(local[1]);
  const float z = static_cast<float>(local[2]);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
    return false;
  }
  plane.x = x;
  plane.y = y;
  plane.z = z;
  plane.latitude = real[position::kLatitude];
  plane.longitude = real[position::kLongitude];
  plane.elevation = real[position::kElevation];
  plane.theta = real[position::kTheta];
  plane.phi = real[position::kPhi];
  plane.psi = real[position::kPsi];
  plane.inSight = true;
  return true;
}

// Fills the slot from the groups that can be used; the others keep the slot's own earlier values.
// True when the record placed the aircraft.
bool fillSlot(PlaneSlot& plane, const PositionFields& fields) {
  const FieldValues values = readValues(fields);
  const std::array<float, kForwardedPositionFields>& real = values.real;
  const bool placed = fillPosition(plane, values);
  if (values.usable[position::kControlsGroup]) {
    plane.flapRatio = real[position::kFlapRatio];
    plane.flapRatio2 = real[position::kFlapRatio2];
    plane.speedbrakeRatio = real[position::kSpeedbrakeRatio];
    plane.slatRatio = real[position::kSlatRatio];
    plane.wingSweep = real[position::kWingSweep];
    plane.yokePitch = real[position::kYokePitch];
    plane.yokeRoll = real[position::kYokeRoll];
    plane.yokeYaw = real[position::kYokeYaw];
  }
  if (values.usable[position::kGearGroup]) {
    for (int gear = 0; gear < kGearCount; ++gear) {
      plane.gearDeploy[gear] = real[position::kGearDeploy0 + gear];
    }
  }
  if (values.usable[position::kLightsGroup]) {
    plane.beaconLights = parseInt(fields.text[position::kBeaconLights]);
    plane.landingLights = parseInt(fields.text[position::kLandingLights]);
    plane.strobeLights = parseInt(fields.text[position::kStrobeLights]);
    plane.navLights = parseInt(fields.text[position::kNavLights]);
    plane.taxiLight = parseInt(fields.text[position::kTaxiLight]);
  }
  if (values.usable[position::kThrottleGroup]) {
    for (int engine = 0; engine < kThrottleCount; ++engine) {
      plane.throttle[engine] = real[position::kThrottle0 + engine];
    }
  }
  return placed;
}

// The record's sample fields, when the server sends them and motion smoothing is on.
std::optional<SampleFields> sampleFieldsOf(std::string_view rest) {
  if (preferences.motionSmoothing == 0) return std::nullopt;
  const std::optional<std::string_view> after = textAfterFortiethBar(rest);
  return after ? parseSampleFields(*after) : std::nullopt;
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

void placeShownAircraftAgain() {
  for (int slot = kUserSlot + 1; slot < kSlotCount; ++slot) {
    PlaneSlot& plane = planes[slot];
    if (!plane.inSight) {
      continue;
    }
    double local[3];
    XPLMWorldToLocal(plane.latitude, plane.longitude, plane.elevation, &local[0], &local[1],
                     &local[2]);
    plane.x = static_cast<float>(local[0]);
    plane.y = static_cast<float>(local[1]);
    plane.z = static_cast<float>(local[2]);
    plane.writeToHost();
  }
}

void applyDatagramRecord(int number, char type, std::string_view rest, double arrivalSeconds) {
  const int slot = targetSlot(number);
  if (type != kPositionRecord) {
    return;
  }
  PlaneSlot& plane = planes[slot];
  const std::optional<SampleFields> sample = sampleFieldsOf(rest);
  if (sample && motionSampleIsLate(slot, *sample)) {
    return;
  }
  const bool placed = fillSlot(plane, parsePositionFields(rest));
  if (sample) {
    // Placed by the frame's pass from now on; its controls, gear, flaps and lights go with it.
    if (placed) {
      takeMotionSample(slot, *sample, arrivalSeconds);
    }
    return;
  }
  forgetMotion(slot);
  plane.writeToHost();
}

}  // namespace skyweave
