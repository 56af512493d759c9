// skyweave-demo: several simulated pilots fly together through one server; shows a live table
// while they fly, then writes a screenshot of each pilot's screen, a map and a summary.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "built_programs.h"
#include "flight_run.h"
#include "live_table.h"
#include "map_picture.h"
#include "scenario.h"
#include "summary.h"
#include "track_analysis.h"
#include "weather_plan.h"

namespace {

namespace fs = std::filesystem;
using namespace skyweave::demo;

constexpr double kDefaultSeconds = 60;
constexpr double kDefaultFramesPerSecond = 60;

// The map comes first, then one screenshot per pilot flown on this machine. Each note names the
// crew pilot flying that pilot's aircraft, if there is one.
std::vector<Picture> picturesOf(const FlightRun& run, const fs::path& map) {
  std::vector<Picture> pictures{
      {map, "every aircraft's true track (lines) and where each pilot showed it (rings)"}};
  for (const PilotPlan& pilot : run.scenario.pilots) {
    if (run.scenario.flownOnWindows(pilot)) continue;  // the Windows stand-in draws no screens
    const PilotPlan* crewPilot = run.scenario.crewPilotOf(pilot);
    pictures.push_back({run.pilots.at(pilot.name).files.screenshot,
                        pilot.callsign + "'s screen (" + pilot.name +
                            "): plane list, chat console, top-down traffic view" +
                            (crewPilot ? "; its aircraft flown by " + crewPilot->callsign : "")});
  }
  return pictures;
}

// Joins the weather profile names with commas for the --weather help text.
std::string profileList() {
  std::string names;
  for (const std::string& name : skyweave::weather::profileNames())
    names += (names.empty() ? "" : ", ") + name;
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "skyweave-demo: five simulated pilots fly together through skyweave-server (or several\n"
      "relays of a cluster), on loopback or over the network weather, then a summary,\n"
      "a screenshot of each pilot's screen and a map of the tracks are written to the output "
      "folder."};
  double seconds = kDefaultSeconds;
  double framesPerSecond = kDefaultFramesPerSecond;
  fs::path output = "out/demo";
  bool windowsPilot = false;
  FlightOptions options;
  std::vector<std::string> weather;
  std::uint64_t weatherSeed = 1;
  // Starts as the build's own programs; the path options below may replace each one.
  Programs programs = builtPrograms();
  app.add_option("--seconds", seconds, "Length of the flight, seconds")
      ->capture_default_str()
      ->check(CLI::Range(kShortestRunSeconds, 3600.0));
  app.add_option("--fps", framesPerSecond, "Frames per second of each simulator")
      ->capture_default_str()
      ->check(CLI::Range(5.0, 240.0));
  app.add_option("--output", output, "Output folder")->capture_default_str();
  std::string scenarioName = "demo";
  app.add_option("--scenario", scenarioName,
                 "demo: the five pilots; formation: a pair at 250 kt, straight, in a "
                 "standard-rate turn and climbing (fly it for 100 s to see the climb)")
      ->capture_default_str()
      ->check(CLI::IsMember({"demo", "formation"}));
  app.add_flag("--windows-pilot", windowsPilot,
               "FALCON flies the Windows module in the Windows stand-in simulator under Wine");
  app.add_option("--relays", options.relays,
                 "Relays the pilots are spread over; above 1, joined through a nats-server of "
                 "the demo's own")
      ->capture_default_str()
      ->check(CLI::Range(1, 5));
  app.add_option("--weather", weather,
                 "Fly over the network weather (needs root): PROFILE for every pilot, or "
                 "PILOT=PROFILE for one pilot, whose own profile wins (repeatable); the relays "
                 "and each pilot run on machines of their own. Profiles: " +
                     profileList())
      ->allow_extra_args(false);
  app.add_option("--weather-seed", weatherSeed, "Seed of the weather's packet fates")
      ->capture_default_str();
  app.add_option("--server-program", programs.server, "skyweave-server")
      ->capture_default_str()
      ->check(CLI::ExistingFile);
  app.add_option("--sim-program", programs.simulator, "skyweave-sim")
      ->capture_default_str()
      ->check(CLI::ExistingFile);
  app.add_option("--plugin", programs.plugin, "The plug-in module")
      ->capture_default_str()
      ->check(CLI::ExistingFile);
  CLI11_PARSE(app, argc, argv);

  try {
    // Checked after parsing because the rule spans two options.
    if (windowsPilot && scenarioName != "demo")
      throw std::invalid_argument("--windows-pilot flies in the demo scenario only");
    // The scenario is built before the weather plan, since weatherPlanFrom reads its pilots to
    // place each PILOT=PROFILE entry.
    const Scenario scenario = scenarioName == "formation"
                                  ? makeFormationScenario(seconds, framesPerSecond)
                                  : makeScenario(seconds, framesPerSecond, windowsPilot);
    if (!weather.empty()) {
      options.weather = weatherPlanFrom(scenario, weather);
      // The seed reaches the plan only when weather is used; without --weather, --weather-seed has
      // no effect.
      options.weather->seed = weatherSeed;
    }
    // Made absolute once, so map.png, summary.txt and the records path printed below are all
    // absolute.
    output = fs::absolute(output);
    LiveTable table(stdout);
    const FlightRun run = flyScenario(
        scenario, programs, output,
        [&table](const FlightRun& run, double elapsed) { table.show(run, elapsed); }, options);
    // Starts a new line after the live table so the summary does not print onto its last line.
    std::printf("\n");
    const TrackAnalysis analysis = analyseTracks(scenario, run.tracks());
    const fs::path map = output / "map.png";
    drawMap(run, analysis, map);
    const std::string summary = summaryText(run, analysis, picturesOf(run, map));
    const fs::path summaryFile = output / "summary.txt";
    std::ofstream(summaryFile) << summary;
    std::printf("%s\nSummary: %s\n", summary.c_str(), summaryFile.c_str());
    // Clean only if the run did not go overdue and every pilot's simulator exited with status 0.
    bool clean = !run.overdue;
    for (const auto& [name, pilot] : run.pilots) clean = clean && pilot.exitStatus == 0;
    if (!clean)
      std::fprintf(stderr, "skyweave-demo: a simulator did not end cleanly; see %s\n",
                   (output / "records").c_str());
    // An unclean run still has its map and summary written before exiting with 1.
    return clean ? 0 : 1;
  } catch (const std::exception& error) {
    // Any exception, including the --windows-pilot check, is printed and ends the program with
    // exit code 1.
    std::fprintf(stderr, "skyweave-demo: %s\n", error.what());
    return 1;
  }
}
