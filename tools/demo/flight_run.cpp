/*
 * Runs one live flight end to end and collects its records into a FlightRun. flyScenario takes a
 * machine-wide lock and sets up FlightHosts. It then starts nats-server when there are several
 * relays, starts the relays one at a time until each names its address, and waits for the relays
 * to hear one another. Next it prepares each pilot's folder and readies Wine for a Windows pilot.
 * Only then does it start the simulators and poll them, reading tracks and statuses once a second
 * until all end or a deadline passes. Shutdown runs in reverse: Wine, relays, NATS, then the
 * network's counters before the network itself stops.
 */
#include "flight_run.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "child_process.h"

namespace skyweave::demo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
constexpr auto kWineStopLimit = std::chrono::seconds(20);
// The screenshots' top-down traffic view reaches every pattern of the scenario.
constexpr double kTrafficRangeMeters = 12000;
// The server prints its statistics once a second: each line's rates are that second's counts.
constexpr const char* kStatsInterval = "1";

std::string number(double value) {
  char text[40];
  // Up to ten significant digits, enough that coordinates such as 51.4775 reach the simulator
  // unrounded.
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The launcher that runs a Windows program under Wine, in winePrefix when it is not empty.
std::vector<std::string> wineLauncher(const Programs& programs, const fs::path& winePrefix) {
  if (winePrefix.empty()) return {programs.wineRun.string()};
  // The env program sets SKYWEAVE_WINE_PREFIX for the launcher only, leaving this process's
  // environment alone.
  return {SKYWEAVE_ENV_PROGRAM, "SKYWEAVE_WINE_PREFIX=" + winePrefix.string(),
          programs.wineRun.string()};
}

// Runs the command and waits for it to end well within limit; throws failure otherwise.
void runToEnd(const std::vector<std::string>& command, const fs::path& log,
              std::chrono::seconds limit, const std::string& failure) {
  ChildProcess child(command, log, log);
  const auto deadline = Clock::now() + limit;
  while (child.running() && Clock::now() < deadline) std::this_thread::sleep_for(kPoll);
  if (child.running() || child.exitStatus() != 0)
    throw std::runtime_error(failure + " (see " + log.string() + ")");
}

// Wine makes its prefix on a launcher's first use and starts its own services with the first
// program, which takes seconds: a Windows pilot's simulator started cold would fly that far
// behind the others. A first run of skyweave-sim.exe, asked for its options only, where the
// simulator will run, readies both.
void readyWine(const std::vector<std::string>& command, const fs::path& log) {
  runToEnd(command, log, kWineReadyLimit, "Wine could not run skyweave-sim.exe");
}

// Two live flights on one machine would share its few cores and fly each other late, so a flight
// holds this lock, on a file every flight of the machine names, from its first process to its
// last; a second flight waits for it.
class LiveFlightLock {
 public:
  LiveFlightLock() {
    const fs::path file = fs::temp_directory_path() / "skyweave-live-flight.lock";
    // O_CLOEXEC keeps the simulators and servers from inheriting the descriptor. An inherited copy
    // would keep the lock held after this flight closed its own.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw std::runtime_error("cannot open the flight lock " + file.string());
    // A non-blocking try first, so the waiting message appears only when another flight really
    // holds the lock.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    std::fprintf(stderr, "waiting for another live flight on this machine to end (%s)\n",
                 file.c_str());
    // A signal interrupting the blocking wait is retried; any other failure is fatal.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) throw std::runtime_error("cannot take the flight lock " + file.string());
    }
  }
  // Closing the only descriptor releases the flock.
  ~LiveFlightLock() { ::close(fd_); }
  LiveFlightLock(const LiveFlightLock&) = delete;
  LiveFlightLock& operator=(const LiveFlightLock&) = delete;

 private:
  int fd_ = -1;
};

// The "listening on HOST:PORT" line the server prints once it accepts.
std::string waitForServerAddress(ChildProcess& server, const fs::path& output) {
  const auto deadline = Clock::now() + kServerStartLimit;
  while (Clock::now() < deadline) {
    std::ifstream in(output);
    std::string line;
    // The file is reopened on each poll. Requiring !eof means the line ended in a newline, so a
    // partly written line is never taken.
    if (std::getline(in, line) && !in.eof() && line.starts_with(kListeningPrefix))
      return line.substr(std::string_view(kListeningPrefix).size());
    // The file is checked once more before giving up on an ended server, so an address printed
    // just before exit still counts.
    if (!server.running()) break;
    std::this_thread::sleep_for(kPoll);
  }
  throw std::runtime_error("skyweave-server named no port (see " + output.string() + ")");
}

// nats-server, on a port it picks, names it in its log: "... Listening for client connections on
// HOST:PORT".
std::string waitForNatsUrl(ChildProcess& nats, const fs::path& log) {
  constexpr std::string_view kListening = "Listening for client connections on ";
  const auto deadline = Clock::now() + kServerStartLimit;
  while (Clock::now() < deadline) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(kListening);
      // The whole log is rescanned on each poll, because nats-server may print other lines before
      // the listening one.
      if (at != std::string::npos) return "nats://" + line.substr(at + kListening.size());
    }
    if (!nats.running()) break;
    std::this_thread::sleep_for(kPoll);
  }
  throw std::runtime_error("nats-server named no port (see " + log.string() + ")");
}

// Each relay of a cluster has heard every other before the pilots come.
void waitForRelaysToJoin(const std::vector<ServerRun>& relays) {
  // A single deadline covers every pair together, not each pair separately. With one relay there
  // are no pairs and this returns at once.
  const auto deadline = Clock::now() + kServerStartLimit;
  for (const ServerRun& relay : relays) {
    for (const ServerRun& other : relays) {
      if (&other == &relay) continue;
      const std::string joined = "relay " + other.name + " joined";
      for (;;) {
        std::ifstream in(relay.log);
        // The whole log is read each time, since the "joined" line may appear anywhere in it.
        const std::string log{std::istreambuf_iterator<char>(in), {}};
        if (log.find(joined) != std::string::npos) break;
        if (Clock::now() >= deadline)
          throw std::runtime_error(relay.name + " never heard " + other.name + " (see " +
                                   relay.log.string() + ")");
        std::this_thread::sleep_for(kPoll);
      }
    }
  }
}

// Sums the rates of the server's statistics lines: "stats pilots=N in=R/s out=R/s ...".
void readServerStatistics(ServerRun& server) {
  std::ifstream in(server.output);
  std::string line;
  // Reset first, so reading the same output twice does not double the totals.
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
    // Appended only when the simulated time has moved on, so polls that find the status file
    // unchanged add no duplicates.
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
  // nullptr both for a pilot not in the flight and for one with no status read yet.
  return found == pilots.end() || found->second.statuses.empty() ? nullptr
                                                                 : &found->second.statuses.back();
}

std::string FlightRun::relaysText() const {
  // A single relay is named by its address alone. Several relays appear as "relay-1 ADDR, relay-2
  // ADDR over NATS at URL".
  if (relays.size() == 1) return relays.front().address;
  std::string text;
  for (const ServerRun& relay : relays)
    text += (text.empty() ? "" : ", ") + relay.name + " " + relay.address;
  return text + " over NATS at " + natsUrl;
}

double FlightRun::reportsReceived() const {
  double total = 0;
  for (const ServerRun& relay : relays) total += relay.reportsReceived;
  return total;
}

double FlightRun::reportsRelayed() const {
  double total = 0;
  for (const ServerRun& relay : relays) total += relay.reportsRelayed;
  return total;
}

std::vector<std::string> simulatorCommand(const Scenario& scenario, const PilotPlan& pilot,
                                          const PilotRun& run, const Programs& programs,
                                          const fs::path& winePrefix) {
  // Each path is given as the simulator sees it, through PilotRun::simulatorPath.
  auto path = [&run](const fs::path& machinePath) { return run.simulatorPath(machinePath); };
  std::vector<std::string> command;
  if (run.onWindows) command = wineLauncher(programs, winePrefix);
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
  // Direction is a bare flag, added only when set.
  if (pilot.clockwise) command.push_back("--clockwise");
  return command;
}

void stopWine(const Programs& programs, const fs::path& winePrefix, const fs::path& log) {
  std::vector<std::string> stop = wineLauncher(programs, winePrefix);
  stop.push_back("--stop");
  runToEnd(stop, log, kWineStopLimit, "Wine's server did not end");
}

FlightRun flyScenario(const Scenario& scenario, const Programs& programs, const fs::path& output,
                      const Progress& progress, const FlightOptions& options) {
  // Checked before the lock is taken or any process started, so a build without the Windows
  // simulator fails at once.
  if (!scenario.windowsPilot.empty() && programs.windowsSimulator.empty())
    throw std::runtime_error("no Windows stand-in simulator in this build for " +
                             scenario.windowsPilot);
  // Held for the whole flight, from before the first process until return, including shutdown.
  const LiveFlightLock lock;
  FlightRun run;
  run.scenario = scenario;
  run.output = output;
  const fs::path records = output / "records";
  fs::create_directories(records);
  std::vector<std::string> pilotNames;
  for (const PilotPlan& pilot : scenario.pilots) pilotNames.push_back(pilot.name);
  // The network comes up before any program starts, since every command below is wrapped to run in
  // its hosts.
  FlightHosts hosts(pilotNames, options.weather);
  run.underWeather = hosts.underWeather();
  run.weatherStartWallSeconds = hosts.weatherStartWallSeconds();
  const std::string& listen = hosts.relayAddress();

  std::optional<ChildProcess> nats;
  // NATS is started and its URL read first, because each clustered relay is given that URL on its
  // command line.
  if (options.relays > 1) {
    const fs::path natsLog = records / "nats.log";
    nats.emplace(
        hosts.onRelaySide({programs.natsServer.string(), "--addr", listen, "--port", "-1"}),
        natsLog, natsLog);
    run.natsUrl = waitForNatsUrl(*nats, natsLog);
  }
  std::vector<std::unique_ptr<ChildProcess>> servers;
  for (int index = 0; index < options.relays; ++index) {
    ServerRun& relay = run.relays.emplace_back();
    std::vector<std::string> command = {
        programs.server.string(), "--listen",    listen, "--port", "0",
        "--stats-interval",       kStatsInterval};
    if (options.relays == 1) {
      relay.output = records / "server-out.log";
      relay.log = records / "server.log";
    } else {
      relay.name = "relay-" + std::to_string(index + 1);
      relay.output = records / (relay.name + "-out.log");
      relay.log = records / (relay.name + ".log");
      command.insert(command.end(), {"--cluster", run.natsUrl, "--relay-name", relay.name});
    }
    servers.push_back(
        std::make_unique<ChildProcess>(hosts.onRelaySide(command), relay.output, relay.log));
    // Each relay is waited for before the next starts; its address becomes the one its pilots'
    // folders name.
    relay.address = waitForServerAddress(*servers.back(), relay.output);
  }
  waitForRelaysToJoin(run.relays);

  std::map<std::string, std::unique_ptr<ChildProcess>> simulators;
  std::map<std::string, TrackReader> trackReaders;
  for (const PilotPlan& pilot : scenario.pilots) {
    PilotRun& pilotRun = run.pilots[pilot.name];
    pilotRun.files = pilotFilesIn(output, pilot.name);
    pilotRun.onWindows = scenario.flownOnWindows(pilot);
    // Pilots are spread round-robin over the relays by their index in the scenario: five pilots on
    // two relays go 0, 1, 0, 1, 0.
    pilotRun.relay = static_cast<std::size_t>(&pilot - scenario.pilots.data()) % run.relays.size();
    if (options.weather) pilotRun.weatherProfile = options.weather->profiles.at(pilot.name);
    pilotRun.clockOffsetSeconds = hosts.clockOffsetSeconds(pilot.name);
    pilotRun.address = hosts.pilotAddress(pilot.name);
    preparePilotFolder(scenario, pilot, pilotRun.files, run.relays[pilotRun.relay].address);
    trackReaders.emplace(pilot.name, TrackReader(pilotRun.files.track));
  }
  // Under weather the Windows pilot's Wine server must run on that pilot's machine, with its
  // clocks: a prefix of its own gives it a server of its own, started there.
  fs::path winePrefix;
  if (hosts.underWeather() && !scenario.windowsPilot.empty())
    winePrefix = options.winePrefix.empty() ? output / "wine-prefix" : options.winePrefix;
  if (!winePrefix.empty()) fs::create_directories(winePrefix.parent_path());
  // Any Wine server already running in that prefix is ended first, so the new one starts on the
  // pilot's machine with its clocks.
  if (!winePrefix.empty()) stopWine(programs, winePrefix, records / "wine-stop.log");
  if (!scenario.windowsPilot.empty()) {
    std::vector<std::string> ready = wineLauncher(programs, winePrefix);
    ready.insert(ready.end(), {winePath(programs.windowsSimulator), "--help"});
    // Run on the Windows pilot's machine, so the prefix and services it readies are the ones the
    // simulator will use.
    readyWine(hosts.onPilotMachine(scenario.windowsPilot, ready), records / "wine.log");
  }
  // The start is taken after Wine is readied, so the deadline does not count Wine's setup.
  const auto start = Clock::now();
  for (const PilotPlan& pilot : scenario.pilots) {
    const PilotRun& pilotRun = run.pilots[pilot.name];
    simulators[pilot.name] = std::make_unique<ChildProcess>(
        hosts.onPilotMachine(pilot.name,
                             simulatorCommand(scenario, pilot, pilotRun, programs, winePrefix)),
        pilotRun.files.log, pilotRun.files.log);
  }

  auto readAll = [&] {
    for (auto& [name, reader] : trackReaders) reader.readNew(run.pilots[name].track);
    readRecords(run);
  };
  // The scenario's length plus half again plus 20 s: a 60 s scenario may run up to 110 s of wall
  // time.
  const auto deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                  scenario.seconds * (1 + kOverrunShare) + kOverrunSeconds));
  auto nextRead = start + kReadInterval;
  for (;;) {
    bool anyRunning = false;
    // The order of the || makes sure running() is called on every simulator, not only until one is
    // found still running.
    for (auto& [name, simulator] : simulators) anyRunning = simulator->running() || anyRunning;
    if (!anyRunning) break;
    if (Clock::now() >= deadline) {
      run.overdue = true;
      // Past the deadline every simulator is stopped and the run is marked overdue; records read
      // so far are kept.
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
  if (!winePrefix.empty()) stopWine(programs, winePrefix, records / "wine-stop.log");
  for (auto& server : servers) server->stop(kStopGrace);
  if (nats) nats->stop(kStopGrace);
  // Counters are read while the network still exists, before hosts.stop ends it.
  for (const auto& [name, packets] : hosts.counters()) run.pilots[name].packets = packets;
  hosts.stop();
  // A final read after every simulator has ended picks up the records written since the last poll.
  readAll();
  // Read only after the relays have stopped, so each output file holds every statistics line.
  for (ServerRun& relay : run.relays) readServerStatistics(relay);
  return run;
}

}  // namespace skyweave::demo
