/*
 * Builds the plain-text report of a demo run from a FlightRun, its TrackAnalysis and the pictures
 * taken. summaryText writes the sections in a fixed order: the header and network weather, report
 * counts, latency overall and by relay, a per-observer table, display quality and TCP figures,
 * scenery shifts, loaded models, exit statuses and picture paths. Each helper in the anonymous
 * namespace returns one section as a string, formatted through printed, and summaryText only
 * concatenates them. Pilots are walked in the scenario's order, and per-pilot data is looked up by
 * name with at(), which throws std::out_of_range for a scenario pilot missing from run.pilots.
 */
#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "display_quality.h"

namespace skyweave::demo {
namespace {

// Formats with printf rules into a fixed 512-byte buffer; snprintf cuts longer output to 511
// characters, so each call formats one row or one short line, never a whole section.
std::string printed(const char* format, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Under weather: each pilot's connection, how far its machine's clocks stand from this one's, and
// what the weather did to its packets (towards the relays / from them).
std::string weatherText(const FlightRun& run) {
  // Returns empty text for a run without weather, so summaryText can append the result
  // unconditionally.
  if (!run.underWeather) return {};
  std::string text =
      "Network weather, each pilot on a machine of its own (packets up to the relays/down from "
      "them):\n";
  // One line per pilot. The clock offset is printed in hours, so 5400 s prints +1.5 h. Each
  // counter pair is up/down, cast to unsigned long long to match %llu whatever the counters' own
  // width.
  for (const PilotPlan& plan : run.scenario.pilots) {
    const PilotRun& pilot = run.pilots.at(plan.name);
    const weather::Counters& packets = pilot.packets;
    text += printed(
        "  %-6s %-13s clocks +%5.1f h; packets lost %llu/%llu, duplicated %llu/%llu, held back "
        "%llu/%llu\n",
        plan.name.c_str(), pilot.weatherProfile.c_str(), pilot.clockOffsetSeconds / 3600.0,
        static_cast<unsigned long long>(packets.up.lost),
        static_cast<unsigned long long>(packets.down.lost),
        static_cast<unsigned long long>(packets.up.duplicated),
        static_cast<unsigned long long>(packets.down.duplicated),
        static_cast<unsigned long long>(packets.up.heldBack),
        static_cast<unsigned long long>(packets.down.heldBack));
  }
  return text;
}

// Latencies are held in seconds and printed in milliseconds. An empty set prints "no samples"
// instead of zeros, since latencyFigures returns count 0 for it.
std::string latencyText(const std::vector<Sample>& samples) {
  const LatencyFigures figures = latencyFigures(samples);
  if (figures.count == 0) return "no samples";
  return printed("p50 %.1f ms, p99 %.1f ms, max %.1f ms", figures.p50 * 1000, figures.p99 * 1000,
                 figures.max * 1000);
}

// How the observer's simulator came by the model it loaded for the sender's aircraft: the file
// at the sender's path in the observer's folder, another file of that name there, or none (the
// default model stays). A sender from outside the scenario has no known path. A Windows pilot's
// paths are taken as this machine names them.
std::string modelSource(const FlightRun& run, const PilotPlan& observer, const PilotPlan* sender,
                        const std::string& loaded) {
  // An empty model path is how a status snapshot marks that the default model stayed.
  if (loaded.empty()) return "kept as the default: no such aircraft file in the folder";
  // The loaded path is converted with fromWinePath before the comparison below and printed
  // relative to the run's output directory. Only exact equality with the observer's folder joined
  // with the sender's aircraft counts as "by its path"; any other file counts as found by name.
  const std::filesystem::path path = fromWinePath(loaded);
  const std::string shown = path.lexically_relative(run.output).string();
  if (!sender) return "loaded " + shown;
  return (path == run.pilots.at(observer.name).files.folder / sender->aircraft
              ? "loaded by its path: "
              : "found by its file name: ") +
         shown;
}

// For each pilot, the aircraft it listed (as last listed) and the model its simulator loaded for
// each, and how it found it.
std::string modelsText(const FlightRun& run) {
  std::string text = "Aircraft models each pilot showed:\n";
  for (const PilotPlan& observer : run.scenario.pilots) {
    // Keyed by callsign, so a later snapshot replaces an earlier one: each aircraft ends up as
    // last listed, with the model its slot showed in that same snapshot. A listed aircraft with no
    // shown entry in that snapshot records an empty path, which modelSource reports as the
    // default.
    std::map<std::string, std::pair<ListedAircraft, std::string>> seen;  // by callsign
    for (const StatusSnapshot& status : run.pilots.at(observer.name).statuses) {
      for (const ListedAircraft& listed : status.listed) {
        const ShownAircraft* shown = status.aircraftInSlot(listed.slot);
        seen.insert_or_assign(listed.callsign,
                              std::pair{listed, shown ? shown->modelPath : std::string()});
      }
    }
    // The map is ordered by callsign, so the entries are re-sorted by slot for printing. std::sort
    // is not stable, so two callsigns last listed in the same slot may print in either order.
    std::vector<std::pair<ListedAircraft, std::string>> bySlot;
    for (const auto& [callsign, entry] : seen) bySlot.push_back(entry);
    std::sort(bySlot.begin(), bySlot.end(),
              [](const auto& a, const auto& b) { return a.first.slot < b.first.slot; });
    // The observer's name is printed on its first row only; clearing it leaves the column blank on
    // the rows that follow.
    std::string name = observer.name;
    for (const auto& [listed, model] : bySlot) {
      // pilotWithCallsign gives null for a callsign outside the scenario, which modelSource prints
      // without a path/name verdict.
      const std::string source =
          modelSource(run, observer, run.scenario.pilotWithCallsign(listed.callsign), model);
      text += printed("  %-8s slot %2d %-9s %-10s %s\n", name.c_str(), listed.slot,
                      listed.callsign.c_str(), listed.modelName.c_str(), source.c_str());
      name.clear();
    }
  }
  return text;
}

// Each observer's display against the truth at the same instant, the crew members' own aircraft
// against their pilots, and what TCP carried.
std::string displayText(const FlightRun& run, const TrackAnalysis& analysis) {
  // The tracks are taken once and used both for display quality and for the TCP figures.
  const std::map<std::string, TrackRecord> tracks = run.tracks();
  const DisplayQuality quality =
      displayQuality(run.scenario, tracks, sendersFromAnalysis(run.scenario, analysis));
  std::string text =
      "Display quality: each aircraft shown against where it truly is at the same wall-clock "
      "instant, every frame:\n" +
      printed("%-*s ", kLabelWidth, "") + figuresHeading() + "\n";
  for (const auto& [observer, figures] : quality.shownBy) {
    // A pilot without motionSmoothing gets " (old)" appended to its label.
    const char* display = run.scenario.pilot(observer).motionSmoothing ? "" : " (old)";
    text +=
        printed("%-*s ", kLabelWidth, (observer + display).c_str()) + figuresText(figures) + "\n";
  }
  text += printed("%-*s ", kLabelWidth, "all") + figuresText(quality.shown) + "\n";
  text +=
      "The new display (aircraft placed for each frame's instant) beside the old (each "
      "position written as it arrives, motionSmoothing=0):\n";
  text += printed("%-*s ", kLabelWidth, "new") + figuresText(quality.shownNew) + "\n";
  text += printed("%-*s ", kLabelWidth, "old") + figuresText(quality.shownOld) + "\n";
  // The crew section appears only when at least one crew member's own aircraft was measured.
  if (!quality.ownBy.empty()) {
    text += "A crew member's own aircraft, flown by its crew's pilot:\n";
    for (const auto& [member, figures] : quality.ownBy)
      text += printed("%-*s ", kLabelWidth, member.c_str()) + figuresText(figures) + "\n";
  }
  text +=
      "TCP: connect (how long the plug-in's start, which connects, held the simulator) and chat "
      "(from the typist's Enter to each screen):\n" +
      tcpText(run.scenario, tcpFigures(run.scenario, tracks));
  return text;
}

}  // namespace

std::string summaryText(const FlightRun& run, const TrackAnalysis& analysis,
                        const std::vector<Picture>& pictures) {
  const Scenario& scenario = run.scenario;
  // Counts every ShownPoint any pilot logged, that is each frame in which a multiplayer aircraft
  // moved, not each packet.
  std::size_t shownUpdates = 0;
  for (const auto& [name, pilot] : run.pilots) shownUpdates += pilot.track.shown.size();
  std::size_t ownUpdates = 0;
  // Samples with slot 0 are a crew member's own aircraft flown by its crew's pilot. Only matched
  // frames are counted, so frames left unexplained are not included here.
  for (const Sample& sample : analysis.samples) ownUpdates += sample.slot == 0 ? 1 : 0;

  std::string text =
      printed("Skyweave demo: %zu pilots, %.0f s at %.0f frames a second, %s %s\n",
              scenario.pilots.size(), scenario.seconds, scenario.framesPerSecond,
              run.relays.size() == 1 ? "server" : "relays", run.relaysText().c_str());
  if (!scenario.windowsPilot.empty()) {
    text += printed("%s (%s) flew the Windows module in skyweave-sim.exe under Wine.\n",
                    scenario.pilot(scenario.windowsPilot).callsign.c_str(),
                    scenario.windowsPilot.c_str());
  }
  text += weatherText(run);
  text += "\n";
  text += printed("Position reports sent:    about %.0f (as the server counted them)\n",
                  run.reportsReceived());
  text += printed("Position reports relayed: about %.0f\n", run.reportsRelayed());
  text += printed(
      "Position reports applied: %zu to multiplayer aircraft, %zu to a crew member's own "
      "aircraft\n",
      shownUpdates, ownUpdates);
  text +=
      printed("Matched to the sender's frame: %zu; unexplained: %zu; out-of-sight records: %zu\n",
              analysis.samples.size(), analysis.unexplained.size(), analysis.outOfSight.size());
  text += "Latency, from an aircraft being at a position to another pilot showing it there:\n";
  text += "                          " + latencyText(analysis.samples) + "\n";
  // Latency is split only when there are several relays. A sample is same-relay when observer and
  // sender were given the same relay index; otherwise it crossed relays.
  if (run.relays.size() > 1) {
    std::vector<Sample> sameRelay, acrossRelays;
    for (const Sample& sample : analysis.samples) {
      const bool same = run.pilots.at(sample.observer).relay == run.pilots.at(sample.sender).relay;
      (same ? sameRelay : acrossRelays).push_back(sample);
    }
    text += "  through one relay:      " + latencyText(sameRelay) + "\n";
    text += "  across relays (NATS):   " + latencyText(acrossRelays) + "\n";
  }
  text += printed(
      "Largest position error:   %.2f m (shown position against the true one at the matching "
      "time)\n\n",
      largestErrorMeters(analysis.samples));

  text += printed("%-8s %-9s %-8s %8s  %-40s %s\n", "observer", "callsign", "relay", "samples",
                  "latency", "largest error");
  // One row per pilot as observer. The relay is found by the pilot's relay index into run.relays,
  // and a relay with an empty name prints "-".
  for (const PilotPlan& pilot : scenario.pilots) {
    std::vector<Sample> own;
    for (const Sample& sample : analysis.samples)
      if (sample.observer == pilot.name) own.push_back(sample);
    const ServerRun& relay = run.relays[run.pilots.at(pilot.name).relay];
    text += printed("%-8s %-9s %-8s %8zu  %-40s %.2f m\n", pilot.name.c_str(),
                    pilot.callsign.c_str(), relay.name.empty() ? "-" : relay.name.c_str(),
                    own.size(), latencyText(own).c_str(), largestErrorMeters(own));
  }
  text += "\n" + displayText(run, analysis);
  text += "\nScenery shifts (the local origin moved under the aircraft):";
  for (const PilotPlan& pilot : scenario.pilots) {
    // A pilot with no status snapshot prints 0 shifts.
    const StatusSnapshot* status = run.lastStatus(pilot.name);
    text += printed(" %s %d", pilot.name.c_str(), status ? status->sceneryShifts : 0);
  }
  text += "\n\n" + modelsText(run);
  text += "\nSimulators:";
  for (const PilotPlan& pilot : scenario.pilots) {
    // A simulator without an exit status is printed as "stopped".
    const std::optional<int>& status = run.pilots.at(pilot.name).exitStatus;
    text += " " + pilot.name + "=" + (status ? std::to_string(*status) : std::string("stopped"));
  }
  // The closing note depends only on run.overdue, not on the individual statuses printed before
  // it.
  text += run.overdue ? "  (some ran late and were stopped)\n"
                      : "  (0: the plug-in left nothing registered and misused nothing)\n";

  // Each picture takes two lines: its path, then what it shows, indented below.
  text += "\nPictures:\n";
  for (const Picture& picture : pictures)
    text += "  " + picture.file.string() + "\n      " + picture.shows + "\n";
  return text;
}

}  // namespace skyweave::demo
