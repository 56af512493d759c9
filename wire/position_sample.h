// The values of one position report, in wire order (position::Field).
#pragma once

#include "wire/vocabulary.h"

namespace skyweave {

struct PositionSample {
  float localX, localY, localZ;
  float latitude, longitude, elevation;
  float theta, phi, psi;
  float flapRatio, flapRatio2, speedbrakeRatio, slatRatio, wingSweep;
  float yokePitch, yokeRoll, yokeYaw;
  float gearDeploy[kGearCount];
  int beaconLights, landingLights, strobeLights, navLights, taxiLight;
  float throttle[kThrottleCount];
  float firstTimestamp, secondTimestamp;
};

}  // namespace skyweave
