// The 42 values of one position report, in wire order.
#pragma once

namespace skyweave {

struct PositionSample {
  float localX, localY, localZ;
  float latitude, longitude, elevation;
  float theta, phi, psi;
  float flapRatio, flapRatio2, speedbrakeRatio, slatRatio, wingSweep;
  float yokePitch, yokeRoll, yokeYaw;
  float gearDeploy[10];
  int beaconLights, landingLights, strobeLights, navLights, taxiLight;
  float throttle[8];
  float firstTimestamp, secondTimestamp;
};

}  // namespace skyweave
