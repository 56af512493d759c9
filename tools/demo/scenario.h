// The flight that the demo shows and the end-to-end test checks: five pilots on one server -
// two solo pilots in one one-degree cell, one solo pilot in the cell to the north (whose plug-in
// shows the others as each datagram arrives, the old display, beside the others' new one), and
// a crew of two (pilot and co-pilot) - who they are, what they fly and where, which aircraft files
// each pilot folder holds, and what each pilot types or clicks when. The four in one cell start
// with one local origin; one of them has its scenery shifted during the flight, so that its
// origin is its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/vocabulary.h"

namespace skyweave::demo {

struct PilotPlan {
  std::string name;  // pilot folder and user ID
  std::string callsign;
  int flightMode = kSolo;
  int cockpitPosition = kPilotSeat;
  std::string crewId;
  std::string aircraft;  // the aircraft file flown, relative to the pilot folder
  std::string pattern;   // circle, racetrack or figure8
  double centreLatitude = 0, centreLongitude = 0;
  double sizeMeters = 0, speedMetersPerSecond = 0, altitudeMeters = 0;
  bool clockwise = false;
  // False: the pilot's plug-in writes each position as it arrives (motionSmoothing=0), the old
  // display that the summary sets beside the new.
  bool motionSmoothing = true;

  // Solo pilots and a crew's pilot fly an aircraft of their own that the others see; a crew
  // member in another seat flies its pilot's aircraft and is never shown.
  bool showsOwnAircraft() const { return flightMode == kSolo || cockpitPosition == kPilotSeat; }
};

// An aircraft file that a pilot keeps in a folder of another name than the other pilots do.
struct KeptElsewhere {
  std::string pilot;
  std::string aircraft;  // where the others keep it, relative to a pilot folder
  std::string keptAt;    // where this pilot keeps it
};

struct ChatLine {
  std::string pilot;
  double atSeconds;
  std::string text;
};

struct Scenario {
  double seconds = 0;
  double framesPerSecond = 0;
  std::vector<PilotPlan> pilots;
  std::vector<std::string> sharedAircraft;  // installed in every pilot folder
  std::vector<KeptElsewhere> keptElsewhere;
  std::vector<ChatLine> chat;
  std::string leavingPilot;  // disconnects through the settings dialog
  double leaveAtSeconds = 0;
  // Its simulator shifts the scenery: its local origin leaves the one it shared.
  std::string shiftingPilot;
  double shiftAtSeconds = 0;
  double consoleOpenAtSeconds = 0;  // every pilot pins the chat console for the last screen
  // Its simulator is the Windows stand-in under Wine, loading the Windows module; empty for
  // none. That simulator draws no screenshot.
  std::string windowsPilot;

  // Throws std::out_of_range for an unknown name.
  const PilotPlan& pilot(std::string_view name) const;
  // Null when no pilot has this callsign.
  const PilotPlan* pilotWithCallsign(std::string_view callsign) const;
  // The pilot whose aircraft this crew member flies, or null for a pilot flying its own.
  const PilotPlan* crewPilotOf(const PilotPlan& member) const;
  // Where the aircraft file lies in the owner's pilot folder, relative to it; nothing when the
  // owner has not installed it.
  std::optional<std::string> installedAt(const PilotPlan& owner, std::string_view aircraft) const;
  bool flownOnWindows(const PilotPlan& pilot) const { return pilot.name == windowsPilot; }
  // The pilot's skyweave-sim script, one action a line; screenshot is where the last screen goes
  // (its path as the pilot's simulator names it).
  std::vector<std::string> scriptFor(const PilotPlan& pilot, const std::string& screenshot) const;
};

// Identities reach the others only after a pilot's first identity report, ten seconds into
// its session, and the server's next choice of slots; the scripted events come after that.
inline constexpr double kTrafficSettledSeconds = 12.0;
inline constexpr double kShortestRunSeconds = 20.0;

// The scenario for a run of `seconds` simulated seconds at framesPerSecond; the scripted events
// are spread over the part of the run after kTrafficSettledSeconds. With windowsPilot, FALCON
// (who flies the jet and leaves through the settings dialog) flies on Windows. Throws
// std::invalid_argument for a run shorter than kShortestRunSeconds or a rate that is not
// positive.
Scenario makeScenario(double seconds, double framesPerSecond, bool windowsPilot = false);

// A pair in formation at 250 kt, one 150 m abeam the other, on the formation pattern: straight and
// level, a standard-rate turn (3 degrees a second), then climbing straight; each says hello on the
// chat. The lead shows the wing with the new display, the wing shows the lead with the old. The
// turn begins some 19 s into the flight and the climb some 80 s; the climb ends at 99 s. Throws as
// makeScenario.
Scenario makeFormationScenario(double seconds, double framesPerSecond);
inline constexpr double kFormationSpeedMetersPerSecond = 250 * 1852.0 / 3600;
inline constexpr double kStandardRateDegreesPerSecond = 3.0;

// The model name a plane list shows for an aircraft file: its file name without the ending.
std::string modelNameOf(std::string_view aircraft);

}  // namespace skyweave::demo
