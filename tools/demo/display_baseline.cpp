// skyweave-display-baseline: a benchmark of the display. For each network profile it flies the
// demo's five pilots and the formation pair for real and prints one table of the display
// figures: the multiplayer aircraft shown by the pilots with the new display beside those shown
// by a pilot with the old (motionSmoothing=0), a crew member's own aircraft flown by its pilot,
// and what TCP carried. Its flights take minutes, so it is run by hand, not by ctest.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>

#include "built_programs.h"
#include "display_quality.h"
#include "flight_run.h"
#include "scenario.h"
#include "track_analysis.h"
#include "weather_plan.h"

namespace {

namespace fs = std::filesystem;
using namespace skyweave::demo;

struct Flight {
  std::string name;
  Scenario scenario;
};

std::string rowLabel(const std::string& profile, const std::string& flight,
                     const std::string& aircraft) {
  char text[64];
  std::snprintf(text, sizeof text, "%-14s %-10s %-9s", profile.c_str(), flight.c_str(),
                aircraft.c_str());
  return text;
}

// One flight's rows of the table, and its TCP figures after them.
std::string flightRows(const std::string& profile, const Flight& flight, const FlightRun& run) {
  const std::map<std::string, TrackRecord> tracks = run.tracks();
  const TrackAnalysis analysis = analyseTracks(flight.scenario, tracks);
  const DisplayQuality quality =
      displayQuality(flight.scenario, tracks, sendersFromAnalysis(flight.scenario, analysis));
  std::string rows =
      rowLabel(profile, flight.name, "shown new") + " " + figuresText(quality.shownNew) + "\n" +
      rowLabel(profile, flight.name, "shown old") + " " + figuresText(quality.shownOld) + "\n";
  if (!quality.ownBy.empty())
    rows += rowLabel(profile, flight.name, "crew own") + " " + figuresText(quality.own) + "\n";
  const TcpFigures tcp = tcpFigures(flight.scenario, tracks);
  std::vector<double> connect, chat;
  for (const auto& [pilot, seconds] : tcp.connectSeconds) connect.push_back(seconds * 1000);
  for (const auto& [observer, delays] : tcp.chatDelaySeconds)
    for (double delay : delays) chat.push_back(delay * 1000);
  const Spread connectSpread = spreadOf(connect), chatSpread = spreadOf(chat);
  char text[256];
  std::snprintf(text, sizeof text,
                "%-36s TCP: connect rms %.1f ms, max %.1f ms; chat, %zu deliveries: rms %.1f ms, "
                "max %.1f ms, %zu never drawn\n",
                "", connectSpread.rms, connectSpread.max, chatSpread.count, chatSpread.rms,
                chatSpread.max, tcp.chatLinesMissed);
  return rows + text;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "skyweave-display-baseline: flies the demo's pilots and the formation pair under each "
      "network profile and prints the display figures of each flight in one table."};
  std::vector<std::string> profiles{"lan"};
  double demoSeconds = 40, formationSeconds = 100, framesPerSecond = 60;
  fs::path output = "out/display-baseline";
  Programs programs = builtPrograms();
  std::uint64_t seed = 1;
  app.add_option("--profiles", profiles,
                 "Network profiles, in order; every one but lan flies over the network weather "
                 "(needs root)")
      ->delimiter(',')
      ->capture_default_str();
  app.add_option("--seed", seed, "Seed of the weather's packet fates")->capture_default_str();
  app.add_option("--demo-seconds", demoSeconds, "Length of the demo's flight")
      ->capture_default_str()
      ->check(CLI::Range(kShortestRunSeconds, 3600.0));
  app.add_option("--formation-seconds", formationSeconds,
                 "Length of the formation flight (100 s reaches the end of the climb)")
      ->capture_default_str()
      ->check(CLI::Range(kShortestRunSeconds, 3600.0));
  app.add_option("--fps", framesPerSecond, "Frames per second of each simulator")
      ->capture_default_str()
      ->check(CLI::Range(5.0, 240.0));
  app.add_option("--output", output, "Folder for the flights' files")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  try {
    const std::vector<Flight> flights{
        {"demo", makeScenario(demoSeconds, framesPerSecond)},
        {"formation", makeFormationScenario(formationSeconds, framesPerSecond)}};
    std::string table = rowLabel("profile", "flight", "aircraft") + " " + figuresHeading() + "\n";
    for (const std::string& profile : profiles) {
      for (const Flight& flight : flights) {
        // lan is loopback, as the demo flies without weather.
        FlightOptions options;
        if (profile != "lan") {
          options.weather = weatherPlanFrom(flight.scenario, {profile});
          options.weather->seed = seed;
        }
        std::fprintf(stderr, "flying %s under %s for %.0f s\n", flight.name.c_str(),
                     profile.c_str(), flight.scenario.seconds);
        const FlightRun run = flyScenario(
            flight.scenario, programs, fs::absolute(output) / profile / flight.name,
            [](const FlightRun&, double) {}, options);
        const std::string rows = flightRows(profile, flight, run);
        std::fprintf(stderr, "%s", rows.c_str());
        table += rows;
      }
    }
    std::printf("%s", table.c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "skyweave-display-baseline: %s\n", error.what());
    return 1;
  }
}
