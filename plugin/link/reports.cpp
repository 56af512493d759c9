/*
 * Sends the client's own reports. sendIdentityReport is a flight-loop callback whose return is the
 * delay until its next call: one second while no session is open, ten once it has sent its
 * messages. It always sends the callsign message over TCP, and the plane and crew messages only
 * outside view-only mode. sendPositionReport sends one UDP datagram built from readPositionSample,
 * only while positionReportDue is set, and then clears the flag. Each setting of the flag
 * therefore yields at most one datagram.
 */
#include "link/reports.h"

#include "link/connection.h"
#include "link/sockets.h"
#include "link/tick_count.h"
#include "shell/host_data.h"
#include "shell/session_state.h"
#include "wire/client_messages.h"
#include "wire/position_sample.h"

namespace skyweave {
namespace {

constexpr float kIdentityIntervalSeconds = 10.0f;
constexpr float kWaitingIntervalSeconds = 1.0f;

float ownFloat(int ref) { return readFloat(ownAircraftRefs[ref]); }
int ownInt(int ref) { return readInt(ownAircraftRefs[ref]); }

// The 42 values of the user's aircraft at this instant.
PositionSample readPositionSample() {
  PositionSample sample{};
  sample.localX = ownFloat(own::local_x);
  sample.localY = ownFloat(own::local_y);
  sample.localZ = ownFloat(own::local_z);
  sample.latitude = ownFloat(own::latitude);
  sample.longitude = ownFloat(own::longitude);
  sample.elevation = ownFloat(own::elevation);
  sample.theta = ownFloat(own::theta);
  sample.phi = ownFloat(own::phi);
  sample.psi = ownFloat(own::psi);
  sample.flapRatio = ownFloat(own::flaprat);
  sample.flapRatio2 = ownFloat(own::flap2rat);
  sample.speedbrakeRatio = ownFloat(own::sbrkrat);
  sample.slatRatio = ownFloat(own::slatrat);
  sample.wingSweep = ownFloat(own::swdi);
  sample.yokePitch = ownFloat(own::FC_ptch);
  sample.yokeRoll = ownFloat(own::FC_roll);
  sample.yokeYaw = ownFloat(own::FC_hdng);
  readFloats(ownAircraftRefs[own::acf_gear_deploy], sample.gearDeploy, kGearCount);
  readFloats(ownAircraftRefs[own::ENGN_thro], sample.throttle, kThrottleCount);
  sample.beaconLights = ownInt(own::beacon_lights_on);
  sample.landingLights = ownInt(own::landing_lights_on);
  sample.strobeLights = ownInt(own::strobe_lights_on);
  sample.navLights = ownInt(own::nav_lights_on);
  sample.taxiLight = ownInt(own::taxi_light_on);
  // Both timestamps are the tick count in milliseconds, each read separately and narrowed to
  // float.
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
  // Fills in the user aircraft's file name and full path; only the path goes into the plane
  // message.
  XPLMGetNthAircraftModel(XPLM_USER_AIRCRAFT, fileName, path);
  if (!viewOnly) {
    tcpTxMark = "Tx";
    lastSendResult = sendStreamMessage(buildPlaneMessage(clientId, path));
  }
  const std::string callsignMessage =
      buildCallsignMessage(clientId, preferences.callsign, viewOnly);
  tcpTxMark = "Tx";
  // lastSendResult keeps the result of the last send, which is the crew message's outside
  // view-only mode.
  lastSendResult = sendStreamMessage(callsignMessage);
  if (!viewOnly) {
    lastSendResult = sendStreamMessage(buildCrewMessage(
        clientId, preferences.flightMode, preferences.crewID, preferences.cockpitPosition));
  }
  return kIdentityIntervalSeconds;
}

void sendPositionReport() {
  if (!connected || !positionReportDue) {
    return;
  }
  const std::string message = buildPositionMessage(clientId, readPositionSample(), viewOnly);
  udpTxMark = "Ux";
  sendDatagram(udpSocket, message, serverAddress);
  // Cleared after the send whatever its result, so a failed datagram is not retried until a report
  // is due again.
  positionReportDue = 0;
}

}  // namespace skyweave
