#include "flight_run.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "child_process.h"

namespace skyweave::demo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kListeningPrefix = "listening on ";
constexpr auto kServerStartLimit = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kReadInterval = std::chrono::seconds(1);
constexpr auto kStopGrace = std::chrono::seconds(3);
// Wall time a simulator may take beyond the scenario's length (start-up, a loaded machine).
constexpr double kOverrunSeconds = 20.0;
constexpr double kOverrunShare = 0.5;
// Making a Wine prefix, the first time, takes well under this.
constexpr auto kWineReadyLimit = std::chrono::seconds(180);
// The screenshots' top-down traffic view reaches every pattern of the scenario.
constexpr double kTrafficRangeMeters = 12000;
// The server prints its statistics once a second: each line's rates are that second's counts.
constexpr const char* kStatsInterval = "1";

std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The pilot's skyweave-sim and its arguments; a Windows pilot's program runs under Wine, which
// is given the paths in the form it understands.
std::vector<std::string> simulatorCommand(const Scenario& scenario, const PilotPlan& pilot,
                                          const PilotRun& run, const Programs& programs) {
  auto path = [&run](const fs::path& machinePath) { return run.simulatorPath(machinePath); };
  std::vector<std::string> command;
  if (run.onWindows) command.push_back(programs.wineRun.string());
  const std::vector<std::string> program = {
      path(run.onWindows ? programs.windowsSimulator : programs.simulator),
      "--plugin",
      path(run.onWindows ? programs.windowsPlugin : programs.plugin),
      "--folder",
      path(run.files.folder),
      "--seconds",
      number(scenario.seconds),
      "--fps",
      number(scenario.framesPerSecond),
      "--pattern",
      pilot.pattern,
      "--lat",
      number(pilot.centreLatitude),
      "--lon",
      number(pilot.centreLongitude),
      "--size",
      number(pilot.sizeMeters),
      "--speed",
      number(pilot.speedMetersPerSecond),
      "--altitude",
      number(pilot.altitudeMeters),
      "--aircraft",
      pilot.aircraft,
      "--script",
      path(run.files.script),
      "--track",
      path(run.files.track),
      "--status",
      path(run.files.status),
      "--traffic-range",
      number(kTrafficRangeMeters)};
  command.insert(command.end(), program.begin(), program.end());
  if (pilot.clockwise) command.push_back("--clockwise");
  return command;
}

// Wine makes its prefix on a launcher's first use and starts its own services with the first
// program, which takes seconds: a Windows pilot's simulator started cold would fly that far
// behind the others. A first run of skyweave-sim.exe, asked for its options only, readies both.
void readyWine(const Programs& programs, const fs::path& log) {
  ChildProcess wine({programs.wineRun.string(), winePath(programs.windowsSimulator), "--help"}, log,
                    log);
  const auto deadline = Clock::now() + kWineReadyLimit;
  while (wine.running() && Clock::now() < deadline) std::this_thread::sleep_for(kPoll);
  if (wine.running() || wine.exitStatus() != 0)
    throw std::runtime_error("Wine could not run skyweave-sim.exe (see " + log.string() + ")");
}

// The "listening on HOST:PORT" line the server prints once it accepts.
std::string waitForServerAddress(ChildProcess& server, const fs::path& output) {
  const auto deadline = Clock::now() + kServerStartLimit;
  while (Clock::now() < deadline) {
    std::ifstream in(output);
    std::string line;
    if (std::getline(in, line) && !in.eof() && line.starts_with(kListeningPrefix))
      return line.substr(std::string_view(kListeningPrefix).size());
    if (!server.running()) break;
    std::this_thread::sleep_for(kPoll);
  }
  throw std::runtime_error("skyweave-server named no port (see " + output.string() + ")");
}

// Sums the rates of the server's statistics lines: "stats pilots=N in=R/s out=R/s ...".
void readServerStatistics(ServerRun& server) {
  std::ifstream in(server.output);
  std::string line;
  server.reportsReceived = server.reportsRelayed = 0;
  while (std::getline(in, line)) {
    double received = 0, relayed = 0;
    int pilots = 0;
    if (std::sscanf(line.c_str(), "stats pilots=%d in=%lf/s out=%lf/s", &pilots, &received,
                    &relayed) == 3) {
      server.reportsReceived += received;
      server.reportsRelayed += relayed;
    }
  }
}

void readRecords(FlightRun& run) {
  for (auto& entry : run.pilots) {
    PilotRun& pilot = entry.second;
    std::optional<StatusSnapshot> status = readStatus(pilot.files.status);
    if (status &&
        (pilot.statuses.empty() || pilot.statuses.back().simSeconds != status->simSeconds))
      pilot.statuses.push_back(std::move(*status));
  }
}

}  // namespace

std::map<std::string, TrackRecord> FlightRun::tracks() const {
  std::map<std::string, TrackRecord> all;
  for (const auto& [name, pilot] : pilots) all.emplace(name, pilot.track);
  return all;
}

const StatusSnapshot* FlightRun::lastStatus(const std::string& pilot) const {
  const auto found = pilots.find(pilot);
  return found == pilots.end() || found->second.statuses.empty() ? nullptr
                                                                 : &found->second.statuses.back();
}

FlightRun flyScenario(const Scenario& scenario, const Programs& programs, const fs::path& output,
                      const Progress& progress) {
  if (!scenario.windowsPilot.empty() && programs.windowsSimulator.empty())
    throw std::runtime_error("no Windows stand-in simulator in this build for " +
                             scenario.windowsPilot);
  FlightRun run{scenario, output, {}, {}, false};
  const fs::path records = output / "records";
  fs::create_directories(records);
  run.server.output = records / "server-out.log";
  run.server.log = records / "server.log";
  ChildProcess server({programs.server.string(), "--listen", kLoopback, "--port", "0",
                       "--stats-interval", kStatsInterval},
                      run.server.output, run.server.log);
  run.server.address = waitForServerAddress(server, run.server.output);

  std::map<std::string, std::unique_ptr<ChildProcess>> simulators;
  std::map<std::string, TrackReader> trackReaders;
  for (const PilotPlan& pilot : scenario.pilots) {
    PilotRun& pilotRun = run.pilots[pilot.name];
    pilotRun.files = pilotFilesIn(output, pilot.name);
    pilotRun.onWindows = scenario.flownOnWindows(pilot);
    preparePilotFolder(scenario, pilot, pilotRun.files, run.server.address);
    trackReaders.emplace(pilot.name, TrackReader(pilotRun.files.track));
  }
  if (!scenario.windowsPilot.empty()) readyWine(programs, records / "wine.log");
  const auto start = Clock::now();
  for (const PilotPlan& pilot : scenario.pilots) {
    const PilotRun& pilotRun = run.pilots[pilot.name];
    simulators[pilot.name] =
        std::make_unique<ChildProcess>(simulatorCommand(scenario, pilot, pilotRun, programs),
                                       pilotRun.files.log, pilotRun.files.log);
  }

  auto readAll = [&] {
    for (auto& [name, reader] : trackReaders) reader.readNew(run.pilots[name].track);
    readRecords(run);
  };
  const auto deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                  scenario.seconds * (1 + kOverrunShare) + kOverrunSeconds));
  auto nextRead = start + kReadInterval;
  for (;;) {
    bool anyRunning = false;
    for (auto& [name, simulator] : simulators) anyRunning = simulator->running() || anyRunning;
    if (!anyRunning) break;
    if (Clock::now() >= deadline) {
      run.overdue = true;
      for (auto& [name, simulator] : simulators) simulator->stop(kStopGrace);
      break;
    }
    if (Clock::now() >= nextRead) {
      readAll();
      if (progress) progress(run, std::chrono::duration<double>(Clock::now() - start).count());
      nextRead = Clock::now() + kReadInterval;
    }
    std::this_thread::sleep_for(kPoll);
  }
  for (auto& [name, simulator] : simulators) run.pilots[name].exitStatus = simulator->exitStatus();
  server.stop(kStopGrace);
  readAll();
  readServerStatistics(run.server);
  return run;
}

}  // namespace skyweave::demo
