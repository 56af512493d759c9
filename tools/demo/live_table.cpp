/*
 * Builds the text view of a flight in progress and writes it out. liveTable reads the run's track
 * records, finds the newest own frame over all pilots, and measures display quality over the
 * kDisplayWindowSeconds that end there, taking each slot's sender from the observer's latest plane
 * list. It then prints, pilot by pilot, the status line, a crew member's distance from its crew's
 * pilot, the brief figures and one line per listed aircraft. LiveTable::show either redraws that
 * text in place on a terminal or prints it at most once per kLogIntervalSeconds.
 */
#include "live_table.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "display_quality.h"
#include "track_analysis.h"

namespace skyweave::demo {
namespace {

constexpr int kBarWidth = 30;

// Formats into a fixed 512-byte buffer, so snprintf cuts longer text to its first 511 characters.
std::string printed(const char* format, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// The share is clamped, so an overrunning flight keeps a full bar; e.g. 45 s of 120 gives 0.375 *
// 30 = 11.25, which rounds to 11 '#' and 19 '.'.
std::string progressBar(double elapsedSeconds, double totalSeconds) {
  const double share = std::clamp(elapsedSeconds / totalSeconds, 0.0, 1.0);
  const int filled = static_cast<int>(std::lround(share * kBarWidth));
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
}

// How far the observer's latest shown position of the slot lies from where the sender was at
// that moment; the latest position the sender's track already covers. Nothing without one.
std::optional<double> shownDistance(const TrackRecord& observer, int slot,
                                    const TrackRecord& sender) {
  if (sender.own.empty()) return std::nullopt;
  const double senderLatest = sender.own.back().wallSeconds;
  // Walks from the newest shown point back to the first one for this slot that the sender's track
  // already reaches; if positionAt gives nothing there, older points are not tried.
  for (auto point = observer.shown.rbegin(); point != observer.shown.rend(); ++point) {
    if (point->slot != slot || point->wallSeconds > senderLatest) continue;
    const std::optional<Geodetic> truth = positionAt(sender, point->wallSeconds);
    if (!truth) return std::nullopt;
    return distanceMeters(point->shown, *truth);
  }
  return std::nullopt;
}

// The crew member's own aircraft against its crew's pilot, at the member's latest frame that
// the pilot's track covers.
std::optional<double> ownDistance(const TrackRecord& member, const TrackRecord& pilot) {
  if (pilot.own.empty()) return std::nullopt;
  // Same backwards search as shownDistance, over the member's own frames instead of its shown
  // ones.
  for (auto point = member.own.rbegin(); point != member.own.rend(); ++point) {
    if (point->wallSeconds > pilot.own.back().wallSeconds) continue;
    const std::optional<Geodetic> truth = positionAt(pilot, point->wallSeconds);
    if (!truth) return std::nullopt;
    return distanceMeters(point->position, *truth);
  }
  return std::nullopt;
}

// Who each pilot shows in a slot, as its plane list says now; a crew member's own aircraft is its
// crew's pilot's from the take-over that the matching of the own tracks finds (cheap: only the
// members' own frames are matched).
SlotSender listedSenders(const FlightRun& run, const std::map<std::string, TrackRecord>& tracks) {
  std::map<std::string, TrackRecord> ownOnly;
  for (const auto& [name, track] : tracks) ownOnly[name].own = track.own;
  SlotSender crewSenders = sendersFromAnalysis(run.scenario, analyseTracks(run.scenario, ownOnly));
  // The lambda keeps a reference to run, so the returned SlotSender must not outlive it.
  return [&run, crewSenders](const std::string& observer, int slot,
                             double wallSeconds) -> const PilotPlan* {
    const Scenario& scenario = run.scenario;
    // Slot 0 is answered from the own-track analysis; every other slot uses the latest plane list,
    // whatever wallSeconds asks for.
    if (slot == 0) return crewSenders(observer, slot, wallSeconds);
    const PilotPlan* crewPilot = scenario.crewPilotOf(scenario.pilot(observer));
    const StatusSnapshot* status = run.lastStatus(observer);
    if (!status) return nullptr;
    for (const ListedAircraft& listed : status->listed) {
      if (listed.slot != slot) continue;
      const PilotPlan* sender = scenario.pilotWithCallsign(listed.callsign);
      // Only the first listing of the slot counts, and a slot listing the crew's pilot gives no
      // sender, because that pilot's records fly the member's own aircraft.
      return sender == crewPilot ? nullptr : sender;
    }
    return nullptr;
  };
}

std::string briefFigures(const DisplayFigures& figures) {
  if (figures.frames == 0) return "-";
  // Steps are floored at 1 so the percentages never divide by zero; e.g. 4 stall frames in 200
  // steps print as 2%.
  const double steps = static_cast<double>(std::max<std::size_t>(figures.steps, 1));
  return printed(
      "along rms %.1f p99 %.1f m, cross p99 %.1f m, vert p99 %.1f m, lag %.0f ms, att p99 %.1f "
      "deg, stall %.0f%% jump %.0f%% back %zu",
      figures.alongTrack.rms, figures.alongTrack.p99, figures.crossTrack.p99, figures.vertical.p99,
      figures.meanLagMilliseconds, figures.attitudeDegrees.p99,
      100.0 * static_cast<double>(figures.stallFrames) / steps,
      100.0 * static_cast<double>(figures.jumpFrames) / steps, figures.backwardSteps);
}

std::string metres(std::optional<double> distance) {
  // The dash is padded to the 11 characters that "%9.1f m" prints, so the distance column stays
  // aligned.
  return distance ? printed("%9.1f m", *distance) : std::string("        - m");
}

}  // namespace

std::string liveTable(const FlightRun& run, double elapsedSeconds) {
  const Scenario& scenario = run.scenario;
  std::string table = printed("Skyweave demo %s %3.0f s of %.0f   %s %s\n",
                              progressBar(elapsedSeconds, scenario.seconds).c_str(), elapsedSeconds,
                              scenario.seconds, run.relays.size() == 1 ? "server" : "relays",
                              run.relaysText().c_str());
  table += printed("  %-7s %-9s %s\n", "pilot", "callsign",
                   "status line / slot, callsign, model: shown vs true");
  const std::map<std::string, TrackRecord> tracks = run.tracks();
  // With no own frames anywhere this stays 0, and the quality window starts at
  // -kDisplayWindowSeconds.
  double latestWall = 0;
  for (const auto& [name, track] : tracks)
    if (!track.own.empty()) latestWall = std::max(latestWall, track.own.back().wallSeconds);
  const DisplayQuality recent = displayQuality(scenario, tracks, listedSenders(run, tracks),
                                               latestWall - LiveTable::kDisplayWindowSeconds);
  for (const PilotPlan& pilot : scenario.pilots) {
    // at() throws if a scenario pilot has no entry in the run.
    const PilotRun& pilotRun = run.pilots.at(pilot.name);
    const StatusSnapshot* status = run.lastStatus(pilot.name);
    table += printed("  %-7s %-9s %s\n", pilot.name.c_str(), pilot.callsign.c_str(),
                     status ? status->statusLine.c_str() : "(starting)");
    if (const PilotPlan* crewPilot = scenario.crewPilotOf(pilot)) {
      table += printed(
          "  %17s own aircraft vs crew's pilot %-9s %s\n", "", crewPilot->callsign.c_str(),
          metres(ownDistance(pilotRun.track, run.pilots.at(crewPilot->name).track)).c_str());
      table += printed("  %17s own aircraft: %s\n", "",
                       briefFigures(recent.ownBy.at(pilot.name)).c_str());
    }
    table +=
        printed("  %17s display: %s\n", "", briefFigures(recent.shownBy.at(pilot.name)).c_str());
    // A pilot with no status yet gets only its header lines, since there is no plane list to go
    // through.
    if (!status) continue;
    for (const ListedAircraft& seen : status->listed) {
      const PilotPlan* sender = scenario.pilotWithCallsign(seen.callsign);
      // The crew's pilot's records fly the member's own aircraft, not this slot.
      const bool flysOwn = sender && sender == scenario.crewPilotOf(pilot);
      const std::optional<double> distance =
          sender ? shownDistance(pilotRun.track, seen.slot, run.pilots.at(sender->name).track)
                 : std::nullopt;
      table += printed("  %17s %2d  %-9s %-12s %s\n", "", seen.slot, seen.callsign.c_str(),
                       seen.modelName.c_str(),
                       flysOwn ? "flies the own aircraft" : metres(distance).c_str());
    }
  }
  table += printed("  %-17s display: %s\n", "all pilots", briefFigures(recent.shown).c_str());
  return table;
}

// Whether out is a terminal is decided once here, and it picks between redrawing in place and
// periodic logging.
LiveTable::LiveTable(std::FILE* out) : out_(out), terminal_(::isatty(::fileno(out)) == 1) {}

void LiveTable::show(const FlightRun& run, double elapsedSeconds) {
  const std::string table = liveTable(run, elapsedSeconds);
  if (terminal_) {
    // Back to the top of the previous table, and clear it.
    if (linesShown_ > 0) std::fprintf(out_, "\x1b[%dA\x1b[J", linesShown_);
    linesShown_ = static_cast<int>(std::count(table.begin(), table.end(), '\n'));
  } else {
    // lastLoggedSeconds_ starts at -kLogIntervalSeconds, so the first call prints; with calls
    // every second from 0, the output comes at 0, 10, 20 and so on.
    if (elapsedSeconds - lastLoggedSeconds_ < kLogIntervalSeconds) return;
    lastLoggedSeconds_ = elapsedSeconds;
  }
  std::fputs(table.c_str(), out_);
  std::fflush(out_);
}

}  // namespace skyweave::demo
