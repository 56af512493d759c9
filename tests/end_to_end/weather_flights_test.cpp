// The demo's flight over the network weather, each pilot on a machine of its own with its own
// clocks and the relays on another: once under the home profile (five pilots, one on Windows
// under Wine where the build has the Windows part, two relays), once with the faults real
// networks bring, scheduled; and the tick count that the Windows module reads on its pilot's
// machine. The weather needs root: where it cannot be built, every test here is skipped with
// the reason. Each flight is flown once, by the first of its tests that runs; the checks read
// the simulators' records and the relays' logs, with bounds far from what timing can reach.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "built_programs.h"
#include "child_process.h"
#include "display_quality.h"
#include "flight_hosts.h"
#include "flight_run.h"
#include "inbound/motion_track.h"
#include "scenario.h"
#include "track_analysis.h"
#include "weather_plan.h"

namespace skyweave::demo {
namespace {

namespace fs = std::filesystem;
using weather::Fault;

constexpr double kFramesPerSecond = 30;
constexpr int kRelays = 2;
constexpr double kHomeFlightSeconds = 24;
constexpr double kFaultsFlightSeconds = 30;
// Float latitudes carry about half a metre; a few metres is a wrong frame or a wrong conversion.
constexpr double kPositionToleranceMeters = 3.0;
// Some seconds of traffic between every two pilots.
constexpr std::size_t kLeastSamplesPerPair = 30;
// After the first identity reports (ten seconds into a session) and the relays' next choice of
// slots, with the weather's delays and a loaded machine: from here every pilot lists every other.
constexpr double kListedFromSeconds = kTrafficSettledSeconds + 3;
// Room for the weather's delays, the relay's choice of slots and a loaded machine around a fault.
constexpr double kFaultMarginSeconds = 2.5;

const fs::path kOutput = SKYWEAVE_WEATHER_OUTPUT;
// One prefix for every Windows pilot here: making one takes a while.
const fs::path kWinePrefix = kOutput / "wine-prefix";

struct Flown {
  std::optional<FlightRun> run;
  std::optional<TrackAnalysis> analysis;
  std::string error;
};

Flown fly(const Scenario& scenario, const WeatherPlan& plan, const std::string& name) {
  Flown flown;
  try {
    flown.run = flyScenario(scenario, builtPrograms(), kOutput / name, {},
                            {.relays = kRelays, .weather = plan, .winePrefix = kWinePrefix});
    flown.analysis = analyseTracks(flown.run->scenario, flown.run->tracks());
  } catch (const std::exception& error) {
    flown.error = error.what();
  }
  return flown;
}

WeatherPlan everyPilotIn(const Scenario& scenario, const std::string& profile) {
  return weatherPlanFrom(scenario, {profile});
}

// The home profile: a pilot about 2,000 km from the relays.
const Flown& homeFlight() {
  static const Flown flown = [] {
    const Scenario scenario =
        makeScenario(kHomeFlightSeconds, kFramesPerSecond, SKYWEAVE_WINDOWS_PILOT);
    return fly(scenario, everyPilotIn(scenario, "home"), "home");
  }();
  return flown;
}

// The faults, in seconds from the weather's start (the simulators start a second or two later,
// and pilots list each other from about 12 s of their flight on), among the scenario's chat,
// scenery shift (at 19.2 s of the flight) and departure (at 21.9 s).
constexpr double kShuffleAt = 13, kShuffleSeconds = 12;
constexpr double kNatRemapAt = 14;
constexpr double kLossBurstAt = 14, kLossBurstSeconds = 1;
constexpr double kBlackoutAt = 18, kBlackoutSeconds = 5;
// Every packet to and from the pilot whose scenery shifts is held back for kHoldMs: from
// kHoldAt, it receives nothing for that long, and its scenery shifts in that time. A position
// shown later than kMatchWindowSeconds after the sender was there is explained by no frame.
constexpr double kHoldAt = 19, kHoldSeconds = 4, kHoldMs = 4000;
static_assert(kHoldMs / 1000 + 0.5 < kMatchWindowSeconds);
const char* const kShuffled = "dave";
const char* const kRemapped = "dave";
const char* const kBursty = "bob";
const char* const kBlackedOut = "carol";

const Flown& faultsFlight() {
  static const Flown flown = [] {
    const Scenario scenario = makeScenario(kFaultsFlightSeconds, kFramesPerSecond);
    WeatherPlan plan = everyPilotIn(scenario, "home");
    plan.faults = {
        {.atSeconds = kShuffleAt,
         .seconds = kShuffleSeconds,
         .kind = Fault::Kind::duplicate,
         .host = kShuffled,
         .percent = 30},
        {.atSeconds = kShuffleAt,
         .seconds = kShuffleSeconds,
         .kind = Fault::Kind::reorder,
         .host = kShuffled,
         .percent = 30,
         .holdMs = 80},
        {.atSeconds = kNatRemapAt, .kind = Fault::Kind::natRemap, .host = kRemapped},
        {.atSeconds = kLossBurstAt,
         .seconds = kLossBurstSeconds,
         .kind = Fault::Kind::lossBurst,
         .host = kBursty,
         .percent = 100},
        {.atSeconds = kBlackoutAt,
         .seconds = kBlackoutSeconds,
         .kind = Fault::Kind::blackout,
         .host = kBlackedOut},
        {.atSeconds = kHoldAt,
         .seconds = kHoldSeconds,
         .kind = Fault::Kind::reorder,
         .host = scenario.shiftingPilot,
         .percent = 100,
         .holdMs = kHoldMs},
    };
    return fly(scenario, plan, "faults");
  }();
  return flown;
}

std::string whyNoWeather() { return weather::Network::whyUnavailable(); }

// Each test of a flight reads the one flight, flown by the first test that asks for it.
template <const Flown& (*flight)()>
class FlownOnce : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = whyNoWeather(); !why.empty())
      GTEST_SKIP() << "no network weather here: " << why;
    flown_ = &flight();
    ASSERT_TRUE(flown_->analysis) << "the flight did not take place: " << flown_->error;
  }
  const FlightRun& run() const { return *flown_->run; }
  const TrackAnalysis& analysis() const { return *flown_->analysis; }

 private:
  const Flown* flown_ = nullptr;
};
using HomeWeather = FlownOnce<homeFlight>;
using ScheduledFaults = FlownOnce<faultsFlight>;

std::size_t samples(const TrackAnalysis& analysis, const std::string& observer,
                    const std::string& sender, int slot = -1, double fromWall = 0) {
  return static_cast<std::size_t>(
      std::count_if(analysis.samples.begin(), analysis.samples.end(), [&](const Sample& sample) {
        return sample.observer == observer && sample.sender == sender &&
               (slot < 0 || sample.slot == slot) && sample.wallSeconds >= fromWall;
      }));
}

// The longest time, within [from, to] of the wall clock, in which the observer showed the
// sender's aircraft in no new place. (Shown again in the same place - as a scenery shift has the
// plug-in do - is not moving.)
double longestStillSeconds(const TrackAnalysis& analysis, const std::string& observer,
                           const std::string& sender, double from, double to) {
  constexpr double kMovedMeters = 1.0;  // less than a frame's flight of the slowest pilot
  double movedAt = from, longest = 0;
  std::optional<Geodetic> last;
  for (const Sample& sample : analysis.samples) {
    if (sample.observer != observer || sample.sender != sender) continue;
    const bool moved = !last || distanceMeters(*last, sample.shown) > kMovedMeters;
    last = sample.shown;
    if (!moved || sample.wallSeconds < from || sample.wallSeconds > to) continue;
    longest = std::max(longest, sample.wallSeconds - movedAt);
    movedAt = sample.wallSeconds;
  }
  return std::max(longest, to - movedAt);
}

// Samples are in the order the observers' track logs were read; the gaps need them in time.
TrackAnalysis inTimeOrder(TrackAnalysis analysis) {
  std::sort(analysis.samples.begin(), analysis.samples.end(),
            [](const Sample& a, const Sample& b) { return a.wallSeconds < b.wallSeconds; });
  return analysis;
}

std::string relayLogs(const FlightRun& run) {
  std::string text;
  for (const ServerRun& relay : run.relays) {
    std::ifstream in(relay.log);
    text.append(std::istreambuf_iterator<char>(in), {});
  }
  return text;
}

// The relays' log lines that start with `event` and name the pilot's host address.
std::vector<std::string> relayLines(const FlightRun& run, const std::string& event,
                                    const std::string& pilot) {
  std::vector<std::string> lines;
  std::istringstream logs(relayLogs(run));
  const std::string peer = run.pilots.at(pilot).address + ":";
  for (std::string line; std::getline(logs, line);)
    if (line.find(event) != std::string::npos && line.find(peer) != std::string::npos)
      lines.push_back(line);
  return lines;
}

// --- What every flight must keep, whatever the weather ---

void expectEveryoneEndsClean(const FlightRun& run) {
  EXPECT_FALSE(run.overdue);
  for (const auto& [name, pilot] : run.pilots)
    EXPECT_EQ(pilot.exitStatus, 0) << name << ": see " << pilot.files.log;
}

// Once traffic has settled and until the simulators near their end (where they close one by one),
// every snapshot of every pilot's plane list holds every other pilot that shows an aircraft; the
// leaving pilot drops out of this, both ways, as it leaves.
void expectEveryPilotKeptInEveryList(const FlightRun& run) {
  const Scenario& scenario = run.scenario;
  auto present = [&](const PilotPlan& pilot, double simSeconds) {
    return pilot.name != scenario.leavingPilot ||
           simSeconds < scenario.leaveAtSeconds - kFaultMarginSeconds;
  };
  for (const PilotPlan& observer : scenario.pilots) {
    std::size_t snapshots = 0;
    for (const StatusSnapshot& status : run.pilots.at(observer.name).statuses) {
      const double at = status.simSeconds;
      if (at < kListedFromSeconds || at > scenario.seconds - kFaultMarginSeconds ||
          !present(observer, at))
        continue;
      ++snapshots;
      for (const PilotPlan& sender : scenario.pilots) {
        if (&sender == &observer || !sender.showsOwnAircraft() || !present(sender, at)) continue;
        EXPECT_NE(status.listedWithCallsign(sender.callsign), nullptr)
            << observer.name << " lost " << sender.callsign << " at " << at << " s";
      }
    }
    EXPECT_GT(snapshots, 0u) << observer.name;
  }
}

// excepted: a pilot whose console is not checked.
void expectChatOnEveryConsole(const FlightRun& run, const std::string& excepted = {}) {
  for (const auto& [name, pilot] : run.pilots) {
    if (name == excepted) continue;
    ASSERT_FALSE(pilot.statuses.empty()) << name;
    const std::vector<std::string>& console = pilot.statuses.back().chatLines;
    for (const ChatLine& line : run.scenario.chat) {
      const std::string shown = run.scenario.pilot(line.pilot).callsign + ": " + line.text;
      EXPECT_NE(std::find(console.begin(), console.end(), shown), console.end())
          << name << " lacks " << shown;
    }
  }
}

// Every shown position is one its sender truly had, and a co-pilot's own aircraft is driven by
// its crew's pilot's reports.
// The old display's positions are each a report's; the new display's lie on the senders' paths,
// but for a share carried on past the last report: while a sender's simulator stalled on this
// loaded machine, and (with faults) into a loss or a blackout.
void expectShownWhereTheSendersWere(const FlightRun& run, const TrackAnalysis& analysis,
                                    double carriedOffPathShare) {
  const auto placed = [&](const std::string& observer) {
    return run.scenario.pilot(observer).motionSmoothing;
  };
  std::size_t oldUnexplained = 0, newUnexplained = 0, newDisplayed = 0;
  for (const Unexplained& u : analysis.unexplained)
    ++(placed(u.observer) ? newUnexplained : oldUnexplained);
  std::vector<Sample> oldDisplay;
  for (const Sample& sample : analysis.samples) {
    if (placed(sample.observer))
      ++newDisplayed;
    else
      oldDisplay.push_back(sample);
  }
  EXPECT_EQ(oldUnexplained, 0u) << "shown positions of the old display that match no sender";
  EXPECT_LE(static_cast<double>(newUnexplained),
            carriedOffPathShare * static_cast<double>(newDisplayed));
  EXPECT_LE(largestErrorMeters(oldDisplay), kPositionToleranceMeters);
  for (const PilotPlan& member : run.scenario.pilots) {
    const PilotPlan* crewPilot = run.scenario.crewPilotOf(member);
    if (!crewPilot) continue;
    EXPECT_GE(samples(analysis, member.name, crewPilot->name, 0), kLeastSamplesPerPair)
        << member.name << "'s aircraft following " << crewPilot->name;
  }
}

// --- Under the home profile ---

TEST_F(HomeWeather, EverySimulatorEndsInTime) {
  EXPECT_TRUE(run().underWeather);
  expectEveryoneEndsClean(run());
}

TEST_F(HomeWeather, EveryPilotStaysInEveryOthersPlaneList) {
  expectEveryPilotKeptInEveryList(run());
}

TEST_F(HomeWeather, ChatReachesEveryConsole) { expectChatOnEveryConsole(run()); }

TEST_F(HomeWeather, ShownPositionsAreTheSendersAndTheCoPilotsAircraftFollowsItsPilot) {
  expectShownWhereTheSendersWere(run(), analysis(), 0.01);
}

// Every frame moves each aircraft a pilot with the new display shows, and a crew member's own,
// never against its direction of flight.
TEST_F(HomeWeather, TheNewDisplayMovesShownAircraftOnEveryFrameAndNeverBackwards) {
  const DisplayQuality quality = displayQuality(run().scenario, run().tracks(),
                                                sendersFromAnalysis(run().scenario, analysis()));
  std::map<std::string, DisplayFigures> checked;
  for (const auto& [observer, figures] : quality.shownBy)
    if (run().scenario.pilot(observer).motionSmoothing) checked[observer] = figures;
  for (const auto& [member, figures] : quality.ownBy) checked[member + " (own)"] = figures;
  for (const auto& [who, figures] : checked) {
    EXPECT_GT(figures.steps, 0u) << who;
    EXPECT_EQ(figures.backwardSteps, 0u) << who;
    // Standing still is for lost traffic only: 0.5% loss each way under this profile.
    EXPECT_LE(figures.stallFrames, figures.steps / 50) << who;
  }
}

// --- With scheduled faults ---

TEST_F(ScheduledFaults, EverySimulatorEndsInTimeAndEveryPilotIsKept) {
  expectEveryoneEndsClean(run());
  expectEveryPilotKeptInEveryList(run());
  // A chat line sent to the blacked-out pilot during its blackout waits for TCP's backed-off
  // retransmission, which can come after this short flight has ended (seen on a slow build):
  // chat to it is checked under home weather.
  expectChatOnEveryConsole(run(), kBlackedOut);
  expectShownWhereTheSendersWere(run(), analysis(), 0.03);
}

// The remapped pilot's datagrams come from a new port: the relay takes the new one once the old
// has gone quiet, and the others see the pilot fly on.
TEST_F(ScheduledFaults, ARemappedPortIsRelearnedAndTrafficGoesOn) {
  EXPECT_FALSE(relayLines(run(), "UDP port changed", kRemapped).empty()) << relayLogs(run());
  const double after = run().weatherStartWallSeconds + kNatRemapAt + kFaultMarginSeconds;
  for (const auto& [observer, pilot] : run().pilots) {
    if (observer == kRemapped || observer == run().scenario.leavingPilot) continue;
    EXPECT_GE(samples(analysis(), observer, kRemapped, -1, after), kLeastSamplesPerPair)
        << observer;
  }
}

// A second of lost packets stills the pilot's aircraft for about that second, no longer; the new
// display carries it on for up to kCarrySeconds into the burst first.
TEST_F(ScheduledFaults, ALossBurstStillsThePilotOnlyForTheBurst) {
  const TrackAnalysis ordered = inTimeOrder(analysis());
  const double from = run().weatherStartWallSeconds + kLossBurstAt - 1;
  const double to = from + 1 + kLossBurstSeconds + kFaultMarginSeconds + 1;
  for (const auto& [observer, pilot] : run().pilots) {
    if (observer == kBursty || observer == run().scenario.leavingPilot) continue;
    const double still = longestStillSeconds(ordered, observer, kBursty, from, to);
    const double carried = run().scenario.pilot(observer).motionSmoothing ? kCarrySeconds : 0;
    EXPECT_GE(still, 0.8 * kLossBurstSeconds - carried) << observer << ": the burst never happened";
    EXPECT_LE(still, kLossBurstSeconds + kFaultMarginSeconds) << observer;
  }
}

// Five seconds without a packet either way: the pilot comes back on the same session (no new
// login, no session ended by the relay), and the others see it stand still no longer than the
// blackout, with a margin.
TEST_F(ScheduledFaults, ABlackedOutPilotComesBackWithoutReconnecting) {
  EXPECT_EQ(relayLines(run(), "login ", kBlackedOut).size(), 1u) << relayLogs(run());
  for (const std::string& logout : relayLines(run(), "logout ", kBlackedOut))
    EXPECT_EQ(logout.find("silent"), std::string::npos) << logout;

  const TrackAnalysis ordered = inTimeOrder(analysis());
  const double from = run().weatherStartWallSeconds + kBlackoutAt - 1;
  const double to = from + 1 + kBlackoutSeconds + 2 * kFaultMarginSeconds;
  for (const auto& [observer, pilot] : run().pilots) {
    // The shifting pilot has every packet held back for seconds of its own meanwhile.
    if (observer == kBlackedOut || observer == run().scenario.leavingPilot ||
        observer == run().scenario.shiftingPilot)
      continue;
    const double still = longestStillSeconds(ordered, observer, kBlackedOut, from, to);
    EXPECT_GE(still, kBlackoutSeconds - 1) << observer << ": the blackout never happened";
    EXPECT_LE(still, kBlackoutSeconds + kFaultMarginSeconds) << observer;
    // And the blacked-out pilot sees the others move again.
    if (run().scenario.pilot(observer).showsOwnAircraft()) {
      EXPECT_GE(samples(ordered, kBlackedOut, observer, -1, to), kLeastSamplesPerPair / 2)
          << observer;
    }
  }
}

// Duplicated and reordered datagrams: the weather did both, and the others kept showing the pilot,
// only where it truly was.
TEST_F(ScheduledFaults, ADuplicatedAndReorderedStreamShowsOnlyTrueFixes) {
  const weather::Counters& packets = run().pilots.at(kShuffled).packets;
  EXPECT_GT(packets.up.duplicated + packets.down.duplicated, 0u);
  EXPECT_GT(packets.up.heldBack + packets.down.heldBack, 0u);
  const double from = run().weatherStartWallSeconds + kShuffleAt;
  const double to = from + kShuffleSeconds;
  for (const Unexplained& shown : analysis().unexplained)
    EXPECT_FALSE(shown.wallSeconds >= from && shown.wallSeconds <= to)
        << shown.observer << " slot " << shown.slot << " at " << shown.wallSeconds - from
        << " s: " << shown.reported.latitude << " " << shown.reported.longitude << " "
        << shown.reported.elevation;
  for (const auto& [observer, pilot] : run().pilots) {
    if (observer == kShuffled || observer == run().scenario.leavingPilot) continue;
    EXPECT_GE(samples(analysis(), observer, kShuffled, -1, from), kLeastSamplesPerPair) << observer;
  }
}

// The shifting pilot's scenery shifts while every datagram to it is held back: the plug-in places
// each aircraft it shows again, where its last report put it, before the next report comes.
TEST_F(ScheduledFaults, AfterASceneryShiftEveryAircraftStaysInItsTruePlace) {
  const PilotRun& shifter = run().pilots.at(run().scenario.shiftingPilot);
  const std::vector<TruePoint>& own = shifter.track.own;
  const auto shift = std::find_if(own.begin(), own.end(), [&](const TruePoint& point) {
    return point.simSeconds >= run().scenario.shiftAtSeconds;
  });
  ASSERT_NE(shift, own.end());
  const double shiftedAt = shift->wallSeconds;
  const double heldFrom = run().weatherStartWallSeconds + kHoldAt;
  ASSERT_GT(shiftedAt, heldFrom + 0.2)
      << "the shift came " << heldFrom - shiftedAt << " s before the hold: move the hold";
  ASSERT_LT(shiftedAt, heldFrom + kHoldMs / 1e3 - 0.5)
      << "the shift came " << shiftedAt - heldFrom << " s into the hold: move the hold";

  std::map<int, const ShownPoint*> before, after;  // by slot: the last before, the first after
  for (const ShownPoint& point : shifter.track.shown) {
    if (point.wallSeconds < shiftedAt) before[point.slot] = &point;
    if (point.wallSeconds >= shiftedAt && !after.contains(point.slot)) after[point.slot] = &point;
  }
  std::size_t replaced = 0;
  for (const auto& [slot, last] : before) {
    if (last->reported.elevation < kOutOfSightBelowMeters) continue;  // a pilot that left
    SCOPED_TRACE("slot " + std::to_string(slot));
    ASSERT_TRUE(after.contains(slot));
    const ShownPoint& next = *after.at(slot);
    // Placed again within a few frames, from the same report: no new one had come.
    EXPECT_LT(next.wallSeconds - shiftedAt, 0.5);
    EXPECT_LT(distanceMeters(next.reported, last->reported), 0.01);
    EXPECT_LT(distanceMeters(next.shown, next.reported), kPositionToleranceMeters);
    ++replaced;
  }
  EXPECT_GE(replaced, 2u);
}

// --- The Windows module's tick count on its pilot's machine ---

#if SKYWEAVE_WINDOWS_PILOT
double monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec * 1e-6;
}

// The module stamps its reports with GetTickCount, which Wine's server keeps: started on the
// pilot's machine, it counts from that machine's boot, hours or days from this one's.
TEST(WindowsClock, TheWindowsModuleCountsTicksFromItsOwnMachinesBoot) {
  if (const std::string why = whyNoWeather(); !why.empty())
    GTEST_SKIP() << "no network weather here: " << why;
  const Scenario scenario = makeScenario(kShortestRunSeconds, kFramesPerSecond, true);
  const PilotPlan& pilot = scenario.pilot(scenario.windowsPilot);
  WeatherPlan plan = everyPilotIn(scenario, "lan");
  const fs::path output = kOutput / "tick-count";
  fs::create_directories(output);
  std::vector<std::string> pilots;
  for (const PilotPlan& each : scenario.pilots) pilots.push_back(each.name);
  FlightHosts hosts(pilots, plan);

  ChildProcess catcher(hosts.onRelaySide({SKYWEAVE_REPORT_CATCHER, hosts.relayAddress()}),
                       output / "catcher.txt", output / "catcher.log");
  std::string address;
  std::optional<double> stamp;
  auto readCatcher = [&] {
    std::ifstream in(output / "catcher.txt");
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("listening on ")) address = line.substr(13);
      if (line.starts_with("stamp ") && !stamp) stamp = std::strtod(line.c_str() + 6, nullptr);
    }
  };
  for (int poll = 0; poll < 100 && address.empty(); ++poll) {
    readCatcher();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(address.empty()) << "see " << output / "catcher.log";

  PilotRun pilotRun;
  pilotRun.files = pilotFilesIn(output, pilot.name);
  pilotRun.onWindows = true;
  preparePilotFolder(scenario, pilot, pilotRun.files, address);
  fs::create_directories(kWinePrefix.parent_path());
  stopWine(builtPrograms(), kWinePrefix, output / "wine-stop.log");
  ChildProcess simulator(
      hosts.onPilotMachine(
          pilot.name, simulatorCommand(scenario, pilot, pilotRun, builtPrograms(), kWinePrefix)),
      pilotRun.files.log, pilotRun.files.log);
  // Making the Wine prefix, the first time, takes well under this.
  for (int poll = 0; poll < 3000 && !stamp && simulator.running(); ++poll) {
    readCatcher();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const double now = monotonicMilliseconds();
  simulator.stop(std::chrono::seconds(3));
  stopWine(builtPrograms(), kWinePrefix, output / "wine-stop.log");
  ASSERT_TRUE(stamp) << "no position report came; see " << pilotRun.files.log;
  const double machineNow = now + hosts.clockOffsetSeconds(pilot.name) * 1e3;
  // Sent before it was read, within a minute however loaded the machine; the offset is hours.
  EXPECT_LE(*stamp, machineNow + 1e3);
  EXPECT_GE(*stamp, machineNow - 60e3) << "this machine's tick count is " << now;
}
#endif

}  // namespace
}  // namespace skyweave::demo
