// A pilot connected at start-up to a loopback server that plays the relay, with the pilot's
// UDP port already known to the server.
#pragma once

#include <array>
#include <string>

#include "pilot.h"
#include "simhost/local_frame.h"
#include "support/loopback_server.h"
#include "wire/vocabulary.h"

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

// The texts of a position record's forty fields, indexed by position::Field.
using PositionFieldTexts = std::array<std::string, kForwardedPositionFields>;

// A position record: "number|l|" and the forty fields, each followed by "|".
std::string positionRecord(int number, const PositionFieldTexts& fields);
// Forty plausible fields for an aircraft at a world position, as its simulator reports it: the
// local position in the sender's own frame, every real number in single precision.
PositionFieldTexts positionFields(const simhost::Geodetic& world,
                                  const simhost::TangentPlane& senderFrame);

}  // namespace skyweave::testing
