#include "aircraft/plane_slot.h"

#include <cstdio>

namespace skyweave {
namespace {

// The thirty references of a slot, in binding order: the user's aircraft's name (slot 0) and the
// suffix of "sim/multiplayer/position/plane<n>_" (slots 1 to 19); null where a slot has none.
struct ReferenceRow {
  XPLMDataRef PlaneSlot::*handle;
  const char* userAircraftName;
  const char* multiplayerSuffix;
};

constexpr ReferenceRow kReferences[] = {
    {&PlaneSlot::xRef, "sim/flightmodel/position/local_x", "x"},
    {&PlaneSlot::yRef, "sim/flightmodel/position/local_y", "y"},
    {&PlaneSlot::zRef, "sim/flightmodel/position/local_z", "z"},
    {&PlaneSlot::latitudeRef, nullptr, "lat"},
    {&PlaneSlot::longitudeRef, nullptr, "lon"},
    {&PlaneSlot::elevationRef, nullptr, "el"},
    {&PlaneSlot::thetaRef, "sim/flightmodel/position/theta", "the"},
    {&PlaneSlot::phiRef, "sim/flightmodel/position/phi", "phi"},
    {&PlaneSlot::psiRef, "sim/flightmodel/position/psi", "psi"},
    {&PlaneSlot::flapRatioRef, "sim/flightmodel/controls/flaprat", "flap_ratio"},
    {&PlaneSlot::flapRatio2Ref, "sim/flightmodel/controls/flap2rat", "flap_ratio2"},
    {&PlaneSlot::cockpitFlapRatioRef, "sim/cockpit2/controls/flap_ratio", nullptr},
    {&PlaneSlot::spoilerRatioRef, "sim/flightmodel/controls/lspdef", "spoiler_ratio"},
    {&PlaneSlot::speedbrakeRatioRef, "sim/flightmodel/controls/sbrkrat", "speedbrake_ratio"},
    {&PlaneSlot::slatRatioRef, "sim/flightmodel/controls/slatrat", "slat_ratio"},
    {&PlaneSlot::wingSweepRef, "sim/flightmodel/controls/swdi", "wing_sweep"},
    {&PlaneSlot::yokePitchRef, "sim/joystick/yolk_pitch_ratio", "yolk_pitch"},
    {&PlaneSlot::yokeRollRef, "sim/joystick/yolk_roll_ratio", "yolk_roll"},
    {&PlaneSlot::yokeYawRef, "sim/joystick/yolk_heading_ratio", "yolk_yaw"},
    {&PlaneSlot::pitchRatioRef, "sim/flightmodel2/controls/pitch_ratio", nullptr},
    {&PlaneSlot::rollRatioRef, "sim/flightmodel2/controls/roll_ratio", nullptr},
    {&PlaneSlot::headingRatioRef, "sim/flightmodel2/controls/heading_ratio", nullptr},
    {&PlaneSlot::gearDeployRef, "sim/aircraft/parts/acf_gear_deploy", "gear_deploy"},
    {&PlaneSlot::throttleRef, "sim/flightmodel/engine/ENGN_thro_use", "throttle"},
    {&PlaneSlot::throttleLeverRef, "sim/flightmodel/engine/ENGN_thro", nullptr},
    {&PlaneSlot::beaconLightsRef, "sim/cockpit/electrical/beacon_lights_on", "beacon_lights_on"},
    {&PlaneSlot::landingLightsRef, "sim/cockpit/electrical/landing_lights_on", "landing_lights_on"},
    {&PlaneSlot::navLightsRef, "sim/cockpit/electrical/nav_lights_on", "nav_lights_on"},
    {&PlaneSlot::strobeLightsRef, "sim/cockpit/electrical/strobe_lights_on", "strobe_lights_on"},
    {&PlaneSlot::taxiLightRef, "sim/cockpit/electrical/taxi_light_on", "taxi_light_on"},
};
static_assert(sizeof kReferences / sizeof kReferences[0] == 30);

// A float of the slot and the reference it goes to, in the order writeToHost writes them.
struct FloatTransfer {
  XPLMDataRef PlaneSlot::*handle;
  float PlaneSlot::*value;
};

constexpr FloatTransfer kFloatTransfers[] = {
    {&PlaneSlot::xRef, &PlaneSlot::x},
    {&PlaneSlot::yRef, &PlaneSlot::y},
    {&PlaneSlot::zRef, &PlaneSlot::z},
    {&PlaneSlot::latitudeRef, &PlaneSlot::latitude},
    {&PlaneSlot::longitudeRef, &PlaneSlot::longitude},
    {&PlaneSlot::elevationRef, &PlaneSlot::elevation},
    {&PlaneSlot::thetaRef, &PlaneSlot::theta},
    {&PlaneSlot::phiRef, &PlaneSlot::phi},
    {&PlaneSlot::psiRef, &PlaneSlot::psi},
    {&PlaneSlot::flapRatioRef, &PlaneSlot::flapRatio},
    {&PlaneSlot::flapRatio2Ref, &PlaneSlot::flapRatio2},
    {&PlaneSlot::spoilerRatioRef, &PlaneSlot::spoilerRatio},
    {&PlaneSlot::speedbrakeRatioRef, &PlaneSlot::speedbrakeRatio},
    {&PlaneSlot::slatRatioRef, &PlaneSlot::slatRatio},
    {&PlaneSlot::wingSweepRef, &PlaneSlot::wingSweep},
    {&PlaneSlot::yokePitchRef, &PlaneSlot::yokePitch},
    {&PlaneSlot::yokeRollRef, &PlaneSlot::yokeRoll},
    {&PlaneSlot::yokeYawRef, &PlaneSlot::yokeYaw},
};

// The user's aircraft also shows the crew pilot's control positions and flap handle.
constexpr FloatTransfer kUserAircraftControls[] = {
    {&PlaneSlot::pitchRatioRef, &PlaneSlot::yokePitch},
    {&PlaneSlot::rollRatioRef, &PlaneSlot::yokeRoll},
    {&PlaneSlot::headingRatioRef, &PlaneSlot::yokeYaw},
    {&PlaneSlot::cockpitFlapRatioRef, &PlaneSlot::flapRatio},
};

// Gear elements sent to the simulator; the tenth is kept but never written.
constexpr int kGearWritten = 9;
constexpr int kThrottles = 8;

}  // namespace

void PlaneSlot::bind(int index) {
  id = index;
  char name[80];
  for (const ReferenceRow& row : kReferences) {
    const char* lookup = nullptr;
    if (index == 0) {
      lookup = row.userAircraftName;
    } else if (row.multiplayerSuffix != nullptr) {
      std::snprintf(name, sizeof name, "sim/multiplayer/position/plane%d_%s", index,
                    row.multiplayerSuffix);
      lookup = name;
    }
    this->*row.handle = lookup != nullptr ? XPLMFindDataRef(lookup) : nullptr;
  }
}

void PlaneSlot::writeToHost() {
  for (const FloatTransfer& transfer : kFloatTransfers) {
    XPLMSetDataf(this->*transfer.handle, this->*transfer.value);
  }
  if (id == 0) {
    for (const FloatTransfer& transfer : kUserAircraftControls) {
      XPLMSetDataf(this->*transfer.handle, this->*transfer.value);
    }
    XPLMSetDatavf(throttleLeverRef, throttle, 0, kThrottles);
  }
  XPLMSetDatavf(gearDeployRef, gearDeploy, 0, kGearWritten);
  XPLMSetDatavf(throttleRef, throttle, 0, kThrottles);
  XPLMSetDatai(beaconLightsRef, beaconLights);
  XPLMSetDatai(landingLightsRef, landingLights);
  XPLMSetDatai(navLightsRef, navLights);
  XPLMSetDatai(strobeLightsRef, strobeLights);
  XPLMSetDatai(taxiLightRef, taxiLight);
}

}  // namespace skyweave
