#include "connected_pilot.h"

#include <cstdio>
#include <stdexcept>

namespace skyweave::testing {
namespace {

PilotSetup withPreferences(PilotSetup setup, Preferences preferences, const LoopbackServer& server) {
  preferences.connectAtStartup = 1;
  preferences.server = server.setting();
  setup.preferences = preferences;
  return setup;
}

}  // namespace

ConnectedPilot::ConnectedPilot(Preferences preferences, PilotSetup setup)
    : pilot(withPreferences(std::move(setup), std::move(preferences), server)) {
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
  preferences.flightMode = 1;
  preferences.crewID = "Heavy1";
  preferences.cockpitPosition = seat;
  return preferences;
}

std::string positionRecord(int number, const std::array<std::string, 40>& fields) {
  std::string record = std::to_string(number) + "|l|";
  for (const std::string& field : fields) {
    record += field + "|";
  }
  return record;
}

std::array<std::string, 40> positionFields(const simhost::Geodetic& world,
                                           const simhost::TangentPlane& senderFrame) {
  auto real = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(value)));
    return std::string(text);
  };
  const simhost::LocalPoint local = senderFrame.toLocal(world);
  std::array<std::string, 40> fields{};
  fields.fill("0");
  fields[0] = real(local.x);
  fields[1] = real(local.y);
  fields[2] = real(local.z);
  fields[3] = real(world.latitude);
  fields[4] = real(world.longitude);
  fields[5] = real(world.elevation);
  fields[6] = "2.5";     // pitch
  fields[7] = "-10.25";  // roll
  fields[8] = "271.5";   // heading
  fields[9] = "0.5";     // flaps
  fields[14] = "0.125";  // yoke pitch
  fields[27] = "1";      // beacon
  fields[30] = "1";      // nav
  fields[32] = "0.75";   // throttle 0
  fields[33] = "0.8";    // throttle 1
  return fields;
}

}  // namespace skyweave::testing
