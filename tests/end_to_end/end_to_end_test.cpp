// Five pilots fly together through two real relays joined through NATS (so that some see each
// other through one relay and some across the two), each in its own skyweave-sim loading the
// built plug-in (where the build has its Windows part, one of them in skyweave-sim.exe under
// Wine with the Windows module), with a hostile pilot on the relay; the checks read what the
// simulators recorded: plane lists, loaded models, shown positions against the senders' true
// tracks, the crew's shared aircraft, the chat consoles, a pilot who disconnects, and what the
// hostile pilot's aircraft paths did to the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "built_programs.h"
#include "child_process.h"
#include "display_quality.h"
#include "flight_run.h"
#include "hostile_pilot.h"
#include "scenario.h"
#include "summary.h"
#include "track_analysis.h"

namespace skyweave::demo {
namespace {

constexpr double kFlightSeconds = 24;
// Every check holds for pilots on one relay and across relays alike.
constexpr int kRelays = 2;
constexpr double kFramesPerSecond = 30;
// Float latitudes carry about half a metre; a few metres is a wrong frame or a wrong conversion.
constexpr double kPositionToleranceMeters = 3.0;
// Some seconds of traffic between every two pilots, whatever the machine's load.
constexpr std::size_t kLeastSamplesPerPair = 30;
constexpr double kOutOfSightMeters = 1.0e6;
// A frame that takes this long means a frozen simulator, however loaded the machine.
constexpr double kFrozenFrameSeconds = 5.0;

class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    try {
      hostile_ = new HostilePilot;
      FlightOptions options;
      options.relays = kRelays;
      run_ = new FlightRun(flyScenario(
          makeScenario(kFlightSeconds, kFramesPerSecond, SKYWEAVE_WINDOWS_PILOT), builtPrograms(),
          SKYWEAVE_END_TO_END_OUTPUT,
          [](const FlightRun& run, double elapsedSeconds) { hostile_->fly(run, elapsedSeconds); },
          options));
      analysis_ = new TrackAnalysis(analyseTracks(run_->scenario, run_->tracks()));
    } catch (const std::exception& error) {
      flightError_ = error.what();
    }
  }
  static void TearDownTestSuite() {
    delete analysis_;
    delete run_;
    delete hostile_;
    analysis_ = nullptr;
    run_ = nullptr;
    hostile_ = nullptr;
  }
  void SetUp() override {
    if (!analysis_) GTEST_FAIL() << "the flight did not take place: " << flightError_;
  }

  static const Scenario& scenario() { return run_->scenario; }
  static const std::vector<StatusSnapshot>& statuses(const PilotPlan& pilot) {
    return run_->pilots.at(pilot.name).statuses;
  }
  static const StatusSnapshot& finalStatus(const PilotPlan& pilot) {
    const StatusSnapshot* status = run_->lastStatus(pilot.name);
    if (!status) throw std::runtime_error(pilot.name + " wrote no status");
    return *status;
  }
  static std::size_t samples(const std::string& observer, const std::string& sender,
                             int slot = -1) {
    return static_cast<std::size_t>(std::count_if(
        analysis_->samples.begin(), analysis_->samples.end(), [&](const Sample& sample) {
          return sample.observer == observer && sample.sender == sender &&
                 (slot < 0 || sample.slot == slot);
        }));
  }

  static HostilePilot* hostile_;
  static FlightRun* run_;
  static TrackAnalysis* analysis_;
  static std::string flightError_;
};

HostilePilot* EndToEnd::hostile_ = nullptr;
FlightRun* EndToEnd::run_ = nullptr;
TrackAnalysis* EndToEnd::analysis_ = nullptr;
std::string EndToEnd::flightError_;

TEST_F(EndToEnd, EverySimulatorEndsInTimeWithNothingLeftRegisteredAndNoMisuse) {
  EXPECT_FALSE(run_->overdue);
  for (const auto& [name, pilot] : run_->pilots)
    EXPECT_EQ(pilot.exitStatus, 0) << name << ": see " << pilot.files.log;
}

// Each pilot showing an aircraft of its own appears in every other pilot's plane list with its
// callsign and model name; the model is loaded into that slot from the observer's own folder
// where it is installed there, by the sender's path or, where the observer keeps it in another
// folder, by its file name; the default model stays where it is not installed. The summary says
// which.
TEST_F(EndToEnd, PilotsSeeEachOtherWithCallsignModelNameAndLocallyInstalledModel) {
  bool foundByFileName = false;
  for (const PilotPlan& observer : scenario().pilots) {
    for (const PilotPlan& sender : scenario().pilots) {
      if (&sender == &observer || !sender.showsOwnAircraft()) continue;
      SCOPED_TRACE(observer.name + " sees " + sender.name);
      const PilotRun& observerRun = run_->pilots.at(observer.name);
      const std::optional<std::string> installedAt =
          scenario().installedAt(observer, sender.aircraft);
      const std::string expectedModel =
          installedAt ? observerRun.simulatorPath(observerRun.files.folder / *installedAt)
                      : std::string();
      // Found by file name once the walk over the observer's folder has ended: until then the
      // default model shows.
      const bool byFileName = installedAt && *installedAt != sender.aircraft;
      foundByFileName = foundByFileName || byFileName;
      bool seen = false;
      bool loaded = false;
      for (const StatusSnapshot& status : statuses(observer)) {
        const ListedAircraft* listed = status.listedWithCallsign(sender.callsign);
        if (!listed) continue;
        seen = true;
        EXPECT_EQ(listed->modelName, modelNameOf(sender.aircraft));
        // A slot neither positioned nor given a model yet is not in the snapshot.
        const ShownAircraft* shown = status.aircraftInSlot(listed->slot);
        const std::string model = shown ? shown->modelPath : std::string();
        if (byFileName && !loaded && model.empty()) continue;
        loaded = !model.empty();
        EXPECT_EQ(model, expectedModel);
      }
      EXPECT_TRUE(seen);
      if (byFileName) {
        EXPECT_TRUE(loaded);
      }
    }
  }
  EXPECT_TRUE(foundByFileName) << "the scenario keeps no aircraft elsewhere";
  const std::string summary = summaryText(*run_, *analysis_, {});
  for (const char* source :
       {"loaded by its path: ", "found by its file name: ", "kept as the default: "}) {
    EXPECT_NE(summary.find(source), std::string::npos) << source << "\n" << summary;
  }
}

// Every shown position comes from the pilot that the plane list names in that slot, and lies
// where that pilot truly was when it sent it.
TEST_F(EndToEnd, ShownPositionsLieWithinAFewMetresOfTheSendersTrueTrack) {
  // The old display shows each report as it came. The new one shows each aircraft where its
  // motion puts it at the frame's instant, and a sender whose simulator stalls on this loaded
  // machine stands still meanwhile while its last motion is carried on: a few of those
  // positions may lie off its path.
  std::string oldUnexplained;
  std::size_t newUnexplained = 0;
  for (const Unexplained& u : analysis_->unexplained) {
    if (scenario().pilot(u.observer).motionSmoothing) {
      ++newUnexplained;
      continue;
    }
    oldUnexplained += "\n  " + u.observer + " slot " + std::to_string(u.slot) + " at wall " +
                      std::to_string(u.wallSeconds) + " s";
  }
  EXPECT_TRUE(oldUnexplained.empty()) << "shown positions that match no sender:" << oldUnexplained;
  std::vector<Sample> oldDisplay;
  std::size_t newDisplayed = 0;
  for (const Sample& sample : analysis_->samples) {
    if (scenario().pilot(sample.observer).motionSmoothing)
      ++newDisplayed;
    else
      oldDisplay.push_back(sample);
  }
  EXPECT_LE(newUnexplained, newDisplayed / 100);
  EXPECT_LE(largestErrorMeters(oldDisplay), kPositionToleranceMeters);
  std::map<std::pair<std::string, int>, std::set<std::string>> listedInSlot;
  for (const PilotPlan& observer : scenario().pilots)
    for (const StatusSnapshot& status : statuses(observer))
      for (const ListedAircraft& listed : status.listed)
        listedInSlot[{observer.name, listed.slot}].insert(listed.callsign);
  for (const Sample& sample : analysis_->samples) {
    if (sample.slot == 0) continue;
    const std::set<std::string>& listed = listedInSlot[{sample.observer, sample.slot}];
    ASSERT_TRUE(listed.contains(scenario().pilot(sample.sender).callsign))
        << sample.observer << " shows " << sample.sender << " in slot " << sample.slot;
  }
  for (const PilotPlan& observer : scenario().pilots) {
    for (const PilotPlan& sender : scenario().pilots) {
      if (&sender == &observer || !sender.showsOwnAircraft() ||
          &sender == scenario().crewPilotOf(observer))
        continue;
      EXPECT_GE(samples(observer.name, sender.name), kLeastSamplesPerPair)
          << observer.name << " sees " << sender.name;
    }
  }
}

// One pilot's simulator shifts its scenery midway: its local origin is no longer the one the
// pilots of its cell share. The position checks above cover the whole flight; here, that there
// was traffic both ways after the shift.
TEST_F(EndToEnd, APilotWhoseOriginShiftedStillSeesAndIsSeenRight) {
  const PilotPlan& shifter = scenario().pilot(scenario().shiftingPilot);
  for (const PilotPlan& pilot : scenario().pilots)
    EXPECT_EQ(finalStatus(pilot).sceneryShifts, &pilot == &shifter ? 1 : 0) << pilot.name;
  const std::vector<TruePoint>& own = run_->pilots.at(shifter.name).track.own;
  const auto shift = std::find_if(own.begin(), own.end(), [&](const TruePoint& point) {
    return point.simSeconds >= scenario().shiftAtSeconds;
  });
  ASSERT_NE(shift, own.end());
  std::size_t seen = 0, seeing = 0;
  for (const Sample& sample : analysis_->samples) {
    if (sample.wallSeconds <= shift->wallSeconds) continue;
    seen += sample.sender == shifter.name ? 1 : 0;
    seeing += sample.observer == shifter.name ? 1 : 0;
  }
  EXPECT_GE(seen, kLeastSamplesPerPair);
  EXPECT_GE(seeing, kLeastSamplesPerPair);
}

TEST_F(EndToEnd, CoPilotsAircraftFollowsItsCrewPilotAndOthersSeeOneAircraftForTheCrew) {
  for (const PilotPlan& member : scenario().pilots) {
    const PilotPlan* crewPilot = scenario().crewPilotOf(member);
    if (!crewPilot) continue;
    SCOPED_TRACE(member.name);
    EXPECT_GE(samples(member.name, crewPilot->name, 0), kLeastSamplesPerPair);
    // The plane-path override is held: the status line ends with its mark.
    EXPECT_TRUE(finalStatus(member).statusLine.ends_with(" o")) << finalStatus(member).statusLine;
    // The crew's pilot drives the member's own aircraft, not a multiplayer slot.
    EXPECT_EQ(samples(member.name, crewPilot->name) - samples(member.name, crewPilot->name, 0), 0u);

    for (const PilotPlan& observer : scenario().pilots) {
      if (observer.crewId == member.crewId && observer.flightMode == kCrewed) continue;
      for (const StatusSnapshot& status : statuses(observer)) {
        EXPECT_EQ(status.listedWithCallsign(member.callsign), nullptr)
            << observer.name << " lists " << member.callsign;
        EXPECT_LE(std::count_if(status.listed.begin(), status.listed.end(),
                                [&](const ListedAircraft& listed) {
                                  return listed.callsign == crewPilot->callsign;
                                }),
                  1)
            << observer.name;
      }
    }
  }
}

// A pilot with the new display moves every aircraft it shows - and a crew member its own - on
// every frame, and never against its direction of flight; the pilot with the old one (which
// reads no sample fields, as a plug-in built before them) still shows the others.
TEST_F(EndToEnd, TheNewDisplayMovesShownAircraftOnEveryFrameAndNeverBackwards) {
  const DisplayQuality quality =
      displayQuality(scenario(), run_->tracks(), sendersFromAnalysis(scenario(), *analysis_));
  bool oldDisplayFlown = false;
  const auto check = [](const std::string& observer, const DisplayFigures& figures) {
    EXPECT_GT(figures.steps, 0u) << observer;
    EXPECT_EQ(figures.backwardSteps, 0u) << observer;
    // A frame may find a sample late now and then; standing still is for lost traffic only.
    EXPECT_LE(figures.stallFrames, figures.steps / 50) << observer;
  };
  for (const auto& [observer, figures] : quality.shownBy) {
    if (!scenario().pilot(observer).motionSmoothing) {
      oldDisplayFlown = true;
      EXPECT_GT(figures.frames, 0u) << observer;
      continue;
    }
    check(observer, figures);
  }
  EXPECT_TRUE(oldDisplayFlown);
  for (const auto& [member, figures] : quality.ownBy) check(member + " (own)", figures);
}

TEST_F(EndToEnd, ChatLineReachesEveryConsole) {
  for (const PilotPlan& pilot : scenario().pilots) {
    const std::vector<std::string>& console = finalStatus(pilot).chatLines;
    for (const ChatLine& line : scenario().chat) {
      const std::string shown = scenario().pilot(line.pilot).callsign + ": " + line.text;
      EXPECT_NE(std::find(console.begin(), console.end(), shown), console.end())
          << pilot.name << " lacks " << shown;
    }
  }
}

// The server empties the leaving pilot's slot with "BLANK" records and then puts the aircraft at
// the antipode far below the ground.
TEST_F(EndToEnd, PilotWhoDisconnectsLeavesEveryPlaneListAndSight) {
  const PilotPlan& leaver = scenario().pilot(scenario().leavingPilot);
  for (const PilotPlan& observer : scenario().pilots) {
    if (&observer == &leaver) continue;
    SCOPED_TRACE(observer.name);
    std::optional<int> slot;
    for (const StatusSnapshot& status : statuses(observer))
      if (const ListedAircraft* listed = status.listedWithCallsign(leaver.callsign))
        slot = listed->slot;
    ASSERT_TRUE(slot) << "never listed " << leaver.callsign;
    const StatusSnapshot& last = finalStatus(observer);
    EXPECT_EQ(last.listedWithCallsign(leaver.callsign), nullptr);
    const ShownAircraft* shown = last.aircraftInSlot(*slot);
    ASSERT_NE(shown, nullptr);
    EXPECT_GT(distanceMeters(last.user, shown->shown), kOutOfSightMeters);
  }
}

// The hostile pilot names a FIFO that lies in every pilot's own Aircraft folder, then an absolute
// path outside: every simulator keeps its frames coming and loads nothing but regular files of
// its own folder.
TEST_F(EndToEnd, AHostilePilotsAircraftPathsFreezeNoSimulatorAndLoadNothingOutside) {
  EXPECT_TRUE(hostile_->namedOutsidePath());
  for (const PilotPlan& observer : scenario().pilots) {
    SCOPED_TRACE(observer.name);
    const PilotRun& run = run_->pilots.at(observer.name);
    bool listedTrap = false;
    for (const StatusSnapshot& status : statuses(observer)) {
      const ListedAircraft* hostile = status.listedWithCallsign(HostilePilot::kCallsign);
      listedTrap = listedTrap || (hostile && hostile->modelName == "Trap");
      for (const ShownAircraft& shown : status.aircraft) {
        if (shown.modelPath.empty()) continue;
        const std::filesystem::path model = fromWinePath(shown.modelPath);
        EXPECT_TRUE(model.string().starts_with(run.files.folder.string() + "/") &&
                    std::filesystem::is_regular_file(model))
            << "loaded " << shown.modelPath;
      }
    }
    EXPECT_TRUE(listedTrap) << "never listed the hostile pilot with the FIFO's name";

    double longestFrameSeconds = 0;
    for (std::size_t i = 1; i < run.track.own.size(); ++i) {
      longestFrameSeconds = std::max(
          longestFrameSeconds, run.track.own[i].wallSeconds - run.track.own[i - 1].wallSeconds);
    }
    EXPECT_LT(longestFrameSeconds, kFrozenFrameSeconds);
    EXPECT_GE(run.track.own.size(),
              static_cast<std::size_t>(kFlightSeconds * kFramesPerSecond) - 1);
  }
}

#if SKYWEAVE_WINDOWS_PILOT
// One pilot flies the Windows module in the Windows stand-in under Wine: it reports its aircraft
// at a Windows path, which the relay gives the others from the Aircraft folder on, and it loads
// the others' models by Windows paths inside its own folder. (That it sees and is seen, with the
// right models, and ends clean, the checks above hold for every pilot.)
TEST_F(EndToEnd, AWindowsPilotFliesWithTheOthersUnderWine) {
  const PilotPlan& windowsPilot = scenario().pilot(scenario().windowsPilot);
  const PilotRun& run = run_->pilots.at(windowsPilot.name);
  ASSERT_TRUE(run.onWindows);
  EXPECT_EQ(hostile_->aircraftRelayedFor(windowsPilot.callsign), windowsPilot.aircraft);

  const std::string folder = run.simulatorPath(run.files.folder) + "\\Aircraft\\";
  std::size_t loaded = 0;
  for (const StatusSnapshot& status : statuses(windowsPilot)) {
    for (const ShownAircraft& shown : status.aircraft) {
      if (shown.modelPath.empty()) continue;
      ++loaded;
      EXPECT_TRUE(shown.modelPath.starts_with(folder)) << shown.modelPath;
      EXPECT_EQ(shown.modelPath.find('/'), std::string::npos) << shown.modelPath;
    }
  }
  EXPECT_GT(loaded, 0u);
}

// A simulator that runs well past the flight's length is stopped: for a Windows pilot, SIGTERM
// goes to the launcher, which is Wine itself, and ends the Windows program.
TEST(WindowsPilot, StopsWhenStoppedLikeTheOthers) {
  const std::filesystem::path folder = std::filesystem::path(SKYWEAVE_END_TO_END_OUTPUT) / "stop";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path status = folder / "status.json";
  ChildProcess simulator(
      {SKYWEAVE_WINE_RUN, winePath(SKYWEAVE_WINDOWS_SIM_PROGRAM), "--plugin",
       winePath(SKYWEAVE_WINDOWS_PLUGIN_MODULE), "--folder", winePath(folder / "pilot"),
       "--seconds", "600", "--status", winePath(status)},
      folder / "sim.log", folder / "sim.log");
  // Flying: it has written its status.
  for (int poll = 0; poll < 600 && !std::filesystem::exists(status); ++poll) {
    ASSERT_TRUE(simulator.running()) << "see " << (folder / "sim.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(std::filesystem::exists(status));
  simulator.stop(std::chrono::seconds(3));
  EXPECT_FALSE(simulator.running());
  EXPECT_EQ(simulator.exitStatus(), 128 + SIGTERM);
}
#endif

}  // namespace
}  // namespace skyweave::demo
