#include "scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <stdexcept>

namespace skyweave::demo {
namespace {

constexpr const char* kTrainer = "Aircraft/Trainer/Trainer.acf";
constexpr const char* kJet = "Aircraft/Jet/Jet.acf";
constexpr const char* kAirliner = "Aircraft/Airliner/Airliner.acf";
constexpr const char* kGlider = "Aircraft/Glider/Glider.acf";
// Flown by one pilot and installed nowhere else: the others keep their default model for it.
constexpr const char* kHomebuilt = "Aircraft/Homebuilt/Homebuilt.acf";
// Where one pilot keeps the Jet: the others' path is not there, but the file name is.
constexpr const char* kJetKeptElsewhere = "Aircraft/Business Jets/Falcon 20/Jet.acf";

// Fractions of the part of the run after kTrafficSettledSeconds. Each pilot's chat comes seconds
// after its own first identity report (a line before it would carry no callsign), and every
// line seconds before the leaving pilot disconnects, so that its console has them all even when
// the simulators' clocks drift apart on a loaded machine; the others see the leaving pilot go
// seconds before the end.
constexpr double kChatAt[] = {0.08, 0.16, 0.24};
constexpr double kLeaveAt = 0.55;
constexpr double kShiftAt = 0.4;
constexpr double kConsoleOpenAt = 0.85;
// Between a chat line's Enter and the Tab keys that close the console again.
constexpr double kConsoleCloseDelaySeconds = 0.5;
// Between opening the settings dialog, pressing Disconnect and closing the dialog.
constexpr double kDialogStepSeconds = 0.5;
constexpr double kPlaneListAtSeconds = 0.5;
// The last screen is taken this long (or up to half a second more) before the end.
constexpr double kLastScreenLeadSeconds = 0.3;
constexpr std::string_view kDraftReply = "wilco";

// Patterns of a minute or two each, a few kilometres apart, all south of 48 degrees but one.
std::vector<PilotPlan> pilots() {
  return {
      {"alice", "N172SP", kSolo, kPilotSeat, "", kTrainer, "circle", 47.975, -122.25, 900, 60, 900,
       false},
      {"bob", "FALCON", kSolo, kPilotSeat, "", kJet, "racetrack", 47.945, -122.20, 800, 90, 1500,
       true},
      // North of 48 degrees: in the neighbouring cell, whose local frame is another one.
      {"carol", "G-HOMB", kSolo, kPilotSeat, "", kHomebuilt, "figure8", 48.02, -122.27, 450, 50,
       700, false, false},
      // A crew of two flies one aircraft. The co-pilot's simulator starts on a pattern of its
      // own, away from the pilot's, so that the map shows the pilot's reports taking it over.
      {"dave", "HEAVY1", kCrewed, kPilotSeat, "Heavy1", kAirliner, "circle", 47.955, -122.31, 2000,
       110, 2500, true},
      {"erin", "HVY1-FO", kCrewed, kCoPilotSeat, "Heavy1", kAirliner, "circle", 47.975, -122.40,
       700, 50, 600, false},
  };
}

// The formation pattern's turn radius gives a standard-rate turn at the pair's speed; its
// straight legs are as long.
double standardRateRadius() {
  return kFormationSpeedMetersPerSecond / (kStandardRateDegreesPerSecond * std::numbers::pi / 180);
}

std::string at(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", seconds);
  return text;
}

}  // namespace

const PilotPlan& Scenario::pilot(std::string_view name) const {
  for (const PilotPlan& plan : pilots)
    if (plan.name == name) return plan;
  throw std::out_of_range("no pilot " + std::string(name) + " in the scenario");
}

const PilotPlan* Scenario::pilotWithCallsign(std::string_view callsign) const {
  for (const PilotPlan& plan : pilots)
    if (plan.callsign == callsign) return &plan;
  return nullptr;
}

const PilotPlan* Scenario::crewPilotOf(const PilotPlan& member) const {
  if (member.showsOwnAircraft()) return nullptr;
  for (const PilotPlan& plan : pilots)
    if (plan.flightMode == kCrewed && plan.cockpitPosition == kPilotSeat &&
        plan.crewId == member.crewId)
      return &plan;
  return nullptr;
}

std::optional<std::string> Scenario::installedAt(const PilotPlan& owner,
                                                 std::string_view aircraft) const {
  for (const KeptElsewhere& kept : keptElsewhere)
    if (kept.pilot == owner.name && kept.aircraft == aircraft) return kept.keptAt;
  if (owner.aircraft == aircraft ||
      std::find(sharedAircraft.begin(), sharedAircraft.end(), aircraft) != sharedAircraft.end())
    return std::string(aircraft);
  return std::nullopt;
}

std::vector<std::string> Scenario::scriptFor(const PilotPlan& pilot,
                                             const std::string& screenshot) const {
  std::vector<std::string> lines;
  lines.push_back(at(kPlaneListAtSeconds) + " menu Skyweave/Toggle Plane List");
  for (const ChatLine& line : chat) {
    if (line.pilot != pilot.name) continue;
    // Tab opens the console with the keyboard; after Enter, Tab hands the keyboard back and a
    // second Tab unpins the console, which the arriving line keeps open a while longer.
    lines.push_back(at(line.atSeconds) + " key TAB");
    lines.push_back(at(line.atSeconds) + " text \"" + line.text + "\"");
    lines.push_back(at(line.atSeconds) + " key ENTER");
    lines.push_back(at(line.atSeconds + kConsoleCloseDelaySeconds) + " key TAB TAB");
  }
  if (pilot.name == shiftingPilot) lines.push_back(at(shiftAtSeconds) + " shift");
  if (pilot.name == leavingPilot) {
    lines.push_back(at(leaveAtSeconds) + " menu Skyweave/Control & Settings");
    lines.push_back(at(leaveAtSeconds + kDialogStepSeconds) + " widget Disconnect");
    lines.push_back(at(leaveAtSeconds + 2 * kDialogStepSeconds) + " widget Cancel");
  }
  // The last screen: the console pinned with the chat of the whole run, holding the keyboard
  // while a reply is typed. The caret blinks every half second from the start, so the reply is
  // typed just after a blink and the screen taken before the next, with the caret lit.
  lines.push_back(at(consoleOpenAtSeconds) + " key TAB");
  const double typedAt = std::floor((seconds - kLastScreenLeadSeconds) * 2) / 2 + 0.05;
  lines.push_back(at(typedAt) + " text \"" + std::string(kDraftReply) + "\"");
  if (!flownOnWindows(pilot)) {
    lines.push_back(at(typedAt + 0.2) + " screenshot \"" + screenshot + "\"");
  }
  return lines;
}

Scenario makeScenario(double seconds, double framesPerSecond, bool windowsPilot) {
  if (!(seconds >= kShortestRunSeconds))
    throw std::invalid_argument("a run takes at least " + at(kShortestRunSeconds) + " s");
  if (!(framesPerSecond > 0)) throw std::invalid_argument("the frame rate must be positive");
  Scenario scenario;
  scenario.seconds = seconds;
  scenario.framesPerSecond = framesPerSecond;
  scenario.pilots = pilots();
  scenario.sharedAircraft = {kTrainer, kJet, kAirliner, kGlider};
  scenario.keptElsewhere = {{"carol", kJet, kJetKeptElsewhere}};
  const double span = seconds - kTrafficSettledSeconds;
  auto when = [&](double fraction) { return kTrafficSettledSeconds + fraction * span; };
  scenario.chat = {{"alice", when(kChatAt[0]), "hello from the trainer"},
                   {"carol", when(kChatAt[1]), "north of the cell line, hello all"},
                   {"erin", when(kChatAt[2]), "co-pilot of HEAVY1 on frequency"}};
  scenario.leavingPilot = "bob";
  scenario.leaveAtSeconds = when(kLeaveAt);
  scenario.shiftingPilot = "alice";
  scenario.shiftAtSeconds = when(kShiftAt);
  scenario.consoleOpenAtSeconds = when(kConsoleOpenAt);
  if (windowsPilot) scenario.windowsPilot = "bob";
  return scenario;
}

Scenario makeFormationScenario(double seconds, double framesPerSecond) {
  Scenario scenario = makeScenario(seconds, framesPerSecond);
  const double radius = standardRateRadius();
  constexpr double kAbeamDegrees = 150.0 / 111320.0;  // of latitude
  const double speed = kFormationSpeedMetersPerSecond;
  scenario.pilots = {
      {"lead", "LEAD1", kSolo, kPilotSeat, "", kJet, "formation", 47.945, -122.2, radius, speed,
       1500, false},
      {"wing", "WING2", kSolo, kPilotSeat, "", kJet, "formation", 47.945 + kAbeamDegrees, -122.2,
       radius, speed, 1500, false, false},
  };
  scenario.sharedAircraft = {kJet};
  scenario.keptElsewhere.clear();
  const double span = seconds - kTrafficSettledSeconds;
  auto when = [&](double fraction) { return kTrafficSettledSeconds + fraction * span; };
  scenario.chat = {{"lead", when(kChatAt[0]), "lead, turning left in two"},
                   {"wing", when(kChatAt[1]), "wing, two"}};
  scenario.leavingPilot.clear();
  scenario.shiftingPilot.clear();
  return scenario;
}

std::string modelNameOf(std::string_view aircraft) {
  return std::filesystem::path(aircraft).stem().string();
}

}  // namespace skyweave::demo
