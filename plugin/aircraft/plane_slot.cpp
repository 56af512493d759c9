#include "aircraft/plane_slot.h"

#include <cstdio>

#include "shell/host_data.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

// The thirty references of a slot, in binding order: the user's aircraft's name (slot 0) and the
// suffix of "sim/multiplayer/position/plane<n>_" (slots 1 to 19); null where a slot has none.
// Where the simulator publishes a reference under another name than ours, the fallback suffix
// finds it: the slat ratio is "sla1_ratio" from plane 2 on, a typo the simulator keeps.
struct ReferenceRow {
  XPLMDataRef PlaneSlot::*handle;
  const char* userAircraftName;
  const char* multiplayerSuffix;
  const char* multiplayerFallbackSuffix = nullptr;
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
    {&PlaneSlot::slatRatioRef, "sim/flightmodel/controls/slatrat", "slat_ratio", "sla1_ratio"},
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

// Gear elements sent to the simulator; the last is kept but never written.
constexpr int kGearWritten = kGearCount - 1;

// The handle of a multiplayer aircraft's reference, or null when the simulator has none.
XPLMDataRef findMultiplayerReference(int index, const char* suffix) {
  char name[80];
  std::snprintf(name, sizeof name, "sim/multiplayer/position/plane%d_%s", index, suffix);
  return XPLMFindDataRef(name);
}

}  // namespace

void PlaneSlot::bind(int index) {
  id = index;
  for (const ReferenceRow& row : kReferences) {
    XPLMDataRef& handle = this->*row.handle;
    handle = nullptr;
    if (index == kUserSlot) {
      handle = row.userAircraftName != nullptr ? XPLMFindDataRef(row.userAircraftName) : nullptr;
    } else if (row.multiplayerSuffix != nullptr) {
      handle = findMultiplayerReference(index, row.multiplayerSuffix);
      if (handle == nullptr && row.multiplayerFallbackSuffix != nullptr) {
        handle = findMultiplayerReference(index, row.multiplayerFallbackSuffix);
      }
    }
  }
}

// References the simulator does not publish (it has no spoiler ratio for the user's aircraft)
// stay null and are skipped. A multiplayer aircraft is left alone while another plug-in holds
// them; its slot keeps the values for the next write.
void PlaneSlot::writeToHost() {
  if (id != kUserSlot && !planesHeld) {
    return;
  }
  for (const FloatTransfer& transfer : kFloatTransfers) {
    writeFloat(this->*transfer.handle, this->*transfer.value);
  }
  if (id == kUserSlot) {
    for (const FloatTransfer& transfer : kUserAircraftControls) {
      writeFloat(this->*transfer.handle, this->*transfer.value);
    }
    writeFloats(throttleLeverRef, throttle, kThrottleCount);
  }
  writeFloats(gearDeployRef, gearDeploy, kGearWritten);
  writeFloats(throttleRef, throttle, kThrottleCount);
  writeInt(beaconLightsRef, beaconLights);
  writeInt(landingLightsRef, landingLights);
  writeInt(navLightsRef, navLights);
  writeInt(strobeLightsRef, strobeLights);
  writeInt(taxiLightRef, taxiLight);
}

}  // namespace skyweave
