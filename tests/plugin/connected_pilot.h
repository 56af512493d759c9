// A pilot connected at start-up to a loopback server that plays the relay, with the pilot's
// UDP port already known to the server.
#pragma once

#include <array>
#include <string>

#include "pilot.h"
#include "support/loopback_server.h"

namespace skyweave::testing {

struct ConnectedPilot {
  LoopbackServer server;
  Pilot pilot;

  explicit ConnectedPilot(Preferences preferences = {}, PilotSetup setup = {});

  simhost::Simulator& sim() { return pilot.sim(); }
  // Sends text as a datagram / on the stream and runs the simulator past the next receive pass.
  void deliverDatagram(const std::string& datagram);
  void deliverStream(const std::string& text);
  void runReceivePass();
  double get(const std::string& name, int index = 0) { return sim().data().get(name, index); }
};

// Crewed-mode settings for a seat of the crew "Heavy1" (0 pilot, 1 co-pilot, ...).
Preferences crewedPreferences(int seat);

// A position record: "number|l|" and the forty fields, each followed by "|".
std::string positionRecord(int number, const std::array<std::string, 40>& fields);
// Forty plausible fields for an aircraft at latitude/longitude with local x, y, z.
std::array<std::string, 40> positionFields(double latitude, double longitude, double x, double y,
                                           double z);

}  // namespace skyweave::testing
