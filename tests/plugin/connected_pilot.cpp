/*
 * Builds a pilot whose preferences connect it at start-up to its own LoopbackServer, then waits
 * for its first UDP position report so the server knows where to send datagrams. The delivery
 * helpers push text through the server and then run the simulator long enough for the pilot to
 * read it. positionFields and positionRecord compose a position record in the form a sending
 * simulator would report it.
 */
#include "connected_pilot.h"

#include <cstdio>
#include <stdexcept>

namespace skyweave::testing {
namespace {

PilotSetup withPreferences(PilotSetup setup, Preferences preferences,
                           const LoopbackServer& server) {
  preferences.connectAtStartup = 1;
  preferences.server = server.setting();
  setup.preferences = preferences;
  return setup;
}

}  // namespace

// `server` is declared before `pilot`, so it is already constructed when withPreferences reads its
// setting.
ConnectedPilot::ConnectedPilot(Preferences preferences, PilotSetup setup)
    : pilot(withPreferences(std::move(setup), std::move(preferences), server)) {
  // Drains what the pilot has sent on the stream so far, so later reads see only newer text.
  server.readStream();
  // The first position report tells the server the pilot's UDP port.
  if (!LoopbackServer::pollUntil([&] { return !server.readDatagrams().empty(); },
                                 [&] { pilot.sim().runFrames(1); }, 60)) {
    throw std::runtime_error("no position report from the pilot");
  }
}

void ConnectedPilot::runReceivePass() { sim().runFor(0.04); }

void ConnectedPilot::deliverDatagram(const std::string& datagram) {
  server.sendDatagram(datagram);
  runReceivePass();
}

void ConnectedPilot::deliverStream(const std::string& text) {
  server.sendStream(text);
  runReceivePass();
}

Preferences crewedPreferences(int seat) {
  Preferences preferences;
  preferences.flightMode = kCrewed;
  preferences.crewID = "Heavy1";
  preferences.cockpitPosition = seat;
  return preferences;
}

// With number 3 the result is "3|l|" followed by each of the forty fields and a "|".
std::string positionRecord(int number, const PositionFieldTexts& fields) {
  std::string record = std::to_string(number) + "|l|";
  for (const std::string& field : fields) {
    record += field + "|";
  }
  return record;
}

PositionFieldTexts positionFields(const simhost::Geodetic& world,
                                  const simhost::TangentPlane& senderFrame) {
  auto real = [](double value) {
    char text[32];
    // Narrowing to float and printing nine significant digits gives exactly the single-precision
    // value, since nine digits round-trip any float.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(value)));
    return std::string(text);
  };
  // The local coordinates are taken in the sender's frame, which the receiving pilot's frame need
  // not match.
  const simhost::LocalPoint local = senderFrame.toLocal(world);
  PositionFieldTexts fields{};
  // Every field not set below stays "0".
  fields.fill("0");
  fields[position::kLocalX] = real(local.x);
  fields[position::kLocalY] = real(local.y);
  fields[position::kLocalZ] = real(local.z);
  fields[position::kLatitude] = real(world.latitude);
  fields[position::kLongitude] = real(world.longitude);
  fields[position::kElevation] = real(world.elevation);
  // Nonzero constants so tests can tell attitude, controls and lights apart from the "0" default.
  fields[position::kTheta] = "2.5";
  fields[position::kPhi] = "-10.25";
  fields[position::kPsi] = "271.5";
  fields[position::kFlapRatio] = "0.5";
  fields[position::kYokePitch] = "0.125";
  fields[position::kBeaconLights] = "1";
  fields[position::kNavLights] = "1";
  fields[position::kThrottle0] = "0.75";
  // Throttles occupy consecutive fields from kThrottle0, so this sets the second engine.
  fields[position::kThrottle0 + 1] = "0.8";
  return fields;
}

}  // namespace skyweave::testing
