#include "link/reports.h"

#include <sys/socket.h>
#include <time.h>

#include <cstdint>

#include "link/client_messages.h"
#include "link/position_sample.h"
#include "link/connection.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

constexpr float kIdentityIntervalSeconds = 10.0f;
constexpr float kWaitingIntervalSeconds = 1.0f;

// Milliseconds since the system started, as an unsigned 32-bit count.
std::uint32_t tickCountMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

float readFloat(int ref) { return XPLMGetDataf(ownAircraftRefs[ref]); }
int readInt(int ref) { return XPLMGetDatai(ownAircraftRefs[ref]); }

// The 42 values of the user's aircraft at this instant.
PositionSample readPositionSample() {
  PositionSample sample{};
  sample.localX = readFloat(own::local_x);
  sample.localY = readFloat(own::local_y);
  sample.localZ = readFloat(own::local_z);
  sample.latitude = readFloat(own::latitude);
  sample.longitude = readFloat(own::longitude);
  sample.elevation = readFloat(own::elevation);
  sample.theta = readFloat(own::theta);
  sample.phi = readFloat(own::phi);
  sample.psi = readFloat(own::psi);
  sample.flapRatio = readFloat(own::flaprat);
  sample.flapRatio2 = readFloat(own::flap2rat);
  sample.speedbrakeRatio = readFloat(own::sbrkrat);
  sample.slatRatio = readFloat(own::slatrat);
  sample.wingSweep = readFloat(own::swdi);
  sample.yokePitch = readFloat(own::FC_ptch);
  sample.yokeRoll = readFloat(own::FC_roll);
  sample.yokeYaw = readFloat(own::FC_hdng);
  XPLMGetDatavf(ownAircraftRefs[own::acf_gear_deploy], sample.gearDeploy, 0, 10);
  XPLMGetDatavf(ownAircraftRefs[own::ENGN_thro], sample.throttle, 0, 8);
  sample.beaconLights = readInt(own::beacon_lights_on);
  sample.landingLights = readInt(own::landing_lights_on);
  sample.strobeLights = readInt(own::strobe_lights_on);
  sample.navLights = readInt(own::nav_lights_on);
  sample.taxiLight = readInt(own::taxi_light_on);
  sample.firstTimestamp = static_cast<float>(tickCountMilliseconds());
  sample.secondTimestamp = static_cast<float>(tickCountMilliseconds());
  return sample;
}

}  // namespace

float sendIdentityReport(float, float, int, void*) {
  if (!connected) {
    return kWaitingIntervalSeconds;
  }
  char fileName[256] = "";
  char path[512] = "";
  XPLMGetNthAircraftModel(XPLM_USER_AIRCRAFT, fileName, path);
  if (!viewOnly) {
    tcpTxMark = "Tx";
    lastSendResult = sendStreamMessage(buildPlaneMessage(clientId, path));
  }
  const std::string callsignMessage =
      buildCallsignMessage(clientId, preferences.callsign, viewOnly);
  tcpTxMark = "Tx";
  lastSendResult = sendStreamMessage(callsignMessage);
  if (!viewOnly) {
    lastSendResult = sendStreamMessage(buildCrewMessage(
        clientId, preferences.flightMode, preferences.crewID, preferences.cockpitPosition));
  }
  return kIdentityIntervalSeconds;
}

int sendPositionReport(XPLMDrawingPhase, int, void*) {
  if (!connected || !positionReportDue) {
    return 1;
  }
  const std::string message = buildPositionMessage(clientId, readPositionSample(), viewOnly);
  udpTxMark = "Ux";
  sendto(udpSocket, message.data(), message.size(), 0,
         reinterpret_cast<const sockaddr*>(&serverAddress), sizeof serverAddress);
  positionReportDue = 0;
  return 1;
}

}  // namespace skyweave
