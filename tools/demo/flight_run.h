// Flies a scenario for real: skyweave-server on a free port, one skyweave-sim per pilot loading
// the built plug-in from its own pilot folder, all paced to the wall clock; on loopback, or under
// network weather with each pilot on a machine of its own (flight_hosts.h). While they fly, the
// pilots' records are read about once a second; at the end every process is ended and reaped,
// and the complete records are read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "flight_hosts.h"
#include "pilot_folder.h"
#include "scenario.h"
#include "sim_records.h"
#include "weather_plan.h"

namespace skyweave::demo {

struct Programs {
  std::filesystem::path server;     // skyweave-server
  std::filesystem::path simulator;  // skyweave-sim
  std::filesystem::path plugin;     // Skyweave.xpl
  // The Windows pilot's: the launcher that runs a Windows program under Wine, skyweave-sim.exe
  // and the Windows module (empty where the build has no Windows part).
  std::filesystem::path wineRun, windowsSimulator, windowsPlugin;
  std::filesystem::path natsServer;  // nats-server, for a flight over several relays
};

struct PilotRun {
  PilotFiles files;
  std::size_t relay = 0;   // the index of the relay it flies through
  bool onWindows = false;  // its simulator runs under Wine and names paths as Windows does
  // Under weather: its connection's profile, and how far its machine's monotonic and boot
  // clocks stand ahead of this machine's.
  std::string weatherProfile;
  std::string address;  // its host's
  std::int64_t clockOffsetSeconds = 0;
  weather::Counters packets;  // its host's, at the end of the flight
  TrackRecord track;
  std::vector<StatusSnapshot> statuses;  // each new snapshot seen, oldest first; the last is final
  std::optional<int> exitStatus;         // the simulator's (0: ran clean)

  // A path of this machine as the pilot's simulator names it.
  std::string simulatorPath(const std::filesystem::path& machinePath) const {
    return onWindows ? winePath(machinePath) : machinePath.string();
  }
};

struct ServerRun {
  std::string name;     // its relay name in a cluster
  std::string address;  // HOST:PORT
  std::filesystem::path output, log;
  // Position reports per second as the server's statistics lines give them, summed: about
  // the number received and relayed.
  double reportsReceived = 0, reportsRelayed = 0;
};

struct FlightRun {
  Scenario scenario;
  std::filesystem::path output;
  std::vector<ServerRun> relays;  // one alone, or several joined through NATS
  std::string natsUrl;            // with several relays
  std::map<std::string, PilotRun> pilots;
  bool overdue = false;  // some simulator did not finish in time and was stopped
  bool underWeather = false;
  // Under weather, the wall-clock time (seconds since the epoch) its fault schedule counts from.
  double weatherStartWallSeconds = 0;

  std::map<std::string, TrackRecord> tracks() const;
  const StatusSnapshot* lastStatus(const std::string& pilot) const;
  // The relays' addresses ("HOST:PORT", or "NAME HOST:PORT, ..." for a cluster).
  std::string relaysText() const;
  // Position reports received and relayed, summed over the relays.
  double reportsReceived() const;
  double reportsRelayed() const;
};

struct FlightOptions {
  int relays = 1;                      // above 1, joined through a nats-server
  std::optional<WeatherPlan> weather;  // nothing: every program on this machine's loopback
  // Under weather, the Windows pilot's Wine prefix (made on first use, which takes a while);
  // empty for one in the output folder.
  std::filesystem::path winePrefix;
};

// Called about once a second while the simulators run, with the records so far and the wall
// seconds since they were started.
using Progress = std::function<void(const FlightRun& run, double elapsedSeconds)>;

// Flies the scenario with its files under output (pilot folders, records, screenshots): under
// weather, first builds the network; starts the server and waits for its port (with relays above
// 1: a nats-server and that many relays joined through it, the pilots spread over them in turn),
// prepares each pilot folder and starts its simulator (the scenario's Windows pilot's under
// Wine, in a Wine prefix of its own under weather), reads the records while they fly, and waits
// for the simulators to end - stopping any that runs well past the scenario's length - then
// stops the server and reads everything once more. Throws std::runtime_error when the weather
// cannot be built, a program cannot be started, the server names no port, or the scenario has a
// Windows pilot and programs no Windows simulator.
FlightRun flyScenario(const Scenario& scenario, const Programs& programs,
                      const std::filesystem::path& output, const Progress& progress,
                      const FlightOptions& options = {});

// The pilot's skyweave-sim and its arguments as this machine runs it (a Windows pilot's under
// Wine, with the paths in the form Wine understands, in the Wine prefix winePrefix when it is
// not empty).
std::vector<std::string> simulatorCommand(const Scenario& scenario, const PilotPlan& pilot,
                                          const PilotRun& run, const Programs& programs,
                                          const std::filesystem::path& winePrefix = {});

// Ends the Wine server of winePrefix, if one runs, and waits until it has. Wine's programs make
// their sockets in their server, and it reads its clocks for them: a server left running by one
// flight would give the next Windows pilot that flight's machine. Throws std::runtime_error
// naming the log when Wine does not end it within seconds.
void stopWine(const Programs& programs, const std::filesystem::path& winePrefix,
              const std::filesystem::path& log);

}  // namespace skyweave::demo
