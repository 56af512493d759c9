// One of the twenty aircraft the plug-in drives: slot 0 is the user's own aircraft, slot n the
// simulator's multiplayer aircraft n. The handles are looked up once; writeToHost only moves
// values through them.
#pragma once

#include "shell/host_api.h"
#include "wire/vocabulary.h"

namespace skyweave {

struct PlaneSlot {
  int id;

  XPLMDataRef xRef, yRef, zRef;
  XPLMDataRef latitudeRef, longitudeRef, elevationRef;
  XPLMDataRef thetaRef, phiRef, psiRef;
  XPLMDataRef flapRatioRef, flapRatio2Ref, cockpitFlapRatioRef;
  XPLMDataRef spoilerRatioRef, speedbrakeRatioRef, slatRatioRef, wingSweepRef;
  XPLMDataRef yokePitchRef, yokeRollRef, yokeYawRef;
  XPLMDataRef pitchRatioRef, rollRatioRef, headingRatioRef;
  XPLMDataRef gearDeployRef, throttleRef, throttleLeverRef;
  XPLMDataRef beaconLightsRef, landingLightsRef, navLightsRef, strobeLightsRef, taxiLightRef;

  float x, y, z;
  float latitude, longitude, elevation;
  float theta, phi, psi;
  float flapRatio, flapRatio2, spoilerRatio, speedbrakeRatio, slatRatio, wingSweep;
  float yokePitch, yokeRoll, yokeYaw;
  float gearDeploy[kGearCount];
  float throttle[kThrottleCount];
  int beaconLights, landingLights, strobeLights, navLights, taxiLight;
  // A position record placed the aircraft, and no end of its session has put it out of sight.
  bool inSight;

  // Sets id and looks up the slot's thirty references (slot 0: the user's aircraft); a
  // reference the simulator does not publish leaves a null handle.
  void bind(int index);
  // Writes the slot's state to the simulator, through the references it publishes; a
  // multiplayer slot only while the plug-in holds the multiplayer aircraft.
  void writeToHost();
};

}  // namespace skyweave
