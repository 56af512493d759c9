#include "aircraft/plane_slot.h"

#include <cstdio>

#include "aircraft/own_aircraft.h"
#include "shell/host_data.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

// The thirty references of a slot, in binding order: the user's aircraft's reference (slot 0)
// and the suffix of "sim/multiplayer/position/plane<n>_" (slots 1 to 19); none where a slot has
// none. Where the simulator publishes a reference under another name than ours, the fallback
// suffix finds it: the slat ratio is "sla1_ratio" from plane 2 on, a typo the simulator keeps.
constexpr own::Reference kNoUserReference = own::count;

struct ReferenceRow {
  XPLMDataRef PlaneSlot::*handle;
  own::Reference userAircraft;
  const char* multiplayerSuffix;
  const char* multiplayerFallbackSuffix = nullptr;
};

constexpr ReferenceRow kReferences[] = {
    {&PlaneSlot::xRef, own::local_x, "x"},
    {&PlaneSlot::yRef, own::local_y, "y"},
    {&PlaneSlot::zRef, own::local_z, "z"},
    {&PlaneSlot::latitudeRef, kNoUserReference, "lat"},
    {&PlaneSlot::longitudeRef, kNoUserReference, "lon"},
    {&PlaneSlot::elevationRef, kNoUserReference, "el"},
    {&PlaneSlot::thetaRef, own::theta, "the"},
    {&PlaneSlot::phiRef, own::phi, "phi"},
    {&PlaneSlot::psiRef, own::psi, "psi"},
    {&PlaneSlot::flapRatioRef, own::flaprat, "flap_ratio"},
    {&PlaneSlot::flapRatio2Ref, own::flap2rat, "flap_ratio2"},
    {&PlaneSlot::cockpitFlapRatioRef, own::flap_ratio, nullptr},
    {&PlaneSlot::spoilerRatioRef, own::lspdef, "spoiler_ratio"},
    {&PlaneSlot::speedbrakeRatioRef, own::sbrkrat, "speedbrake_ratio"},
    {&PlaneSlot::slatRatioRef, own::slatrat, "slat_ratio", "sla1_ratio"},
    {&PlaneSlot::wingSweepRef, own::swdi, "wing_sweep"},
    {&PlaneSlot::yokePitchRef, own::yolk_pitch_ratio, "yolk_pitch"},
    {&PlaneSlot::yokeRollRef, own::yolk_roll_ratio, "yolk_roll"},
    {&PlaneSlot::yokeYawRef, own::yolk_heading_ratio, "yolk_yaw"},
    {&PlaneSlot::pitchRatioRef, own::pitch_ratio, nullptr},
    {&PlaneSlot::rollRatioRef, own::roll_ratio, nullptr},
    {&PlaneSlot::headingRatioRef, own::heading_ratio, nullptr},
    {&PlaneSlot::gearDeployRef, own::acf_gear_deploy, "gear_deploy"},
    {&PlaneSlot::throttleRef, own::ENGN_thro_use, "throttle"},
    {&PlaneSlot::throttleLeverRef, own::ENGN_thro, nullptr},
    {&PlaneSlot::beaconLightsRef, own::beacon_lights_on, "beacon_lights_on"},
    {&PlaneSlot::landingLightsRef, own::landing_lights_on, "landing_lights_on"},
    {&PlaneSlot::navLightsRef, own::nav_lights_on, "nav_lights_on"},
    {&PlaneSlot::strobeLightsRef, own::strobe_lights_on, "strobe_lights_on"},
    {&PlaneSlot::taxiLightRef, own::taxi_light_on, "taxi_light_on"},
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
      if (row.userAircraft != kNoUserReference) {
        handle = XPLMFindDataRef(ownAircraftReferenceName(row.userAircraft));
      }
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
