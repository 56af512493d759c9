// skyweave-sim: runs one pilot's simulator - loads the plug-in, flies, carries out the script,
// writes the logs - and reports at the end what the plug-in left registered.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

#include "simhost/run_logs.h"
#include "simhost/sim_options.h"
#include "simhost/sim_script.h"
#include "simhost/simulator.h"

namespace {

// Set by the signal handler and polled once per loop in fly. A SIGINT or SIGTERM therefore ends
// the run between frames, and the program still writes its end outputs and unloads the plug-in.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

constexpr int kExitProblems = 1;
constexpr int kExitLoadFailed = 2;

// Merges the script file and the --at actions into one list ordered by time. stable_sort keeps
// file order among equal times and puts script lines before --at ones at the same time. An --at
// text that is blank or only a comment yields nothing and is dropped. An action later than
// --seconds throws, since it could never run.
std::vector<simhost::ScriptAction> readActions(const simhost::ProgramOptions& options) {
  std::vector<simhost::ScriptAction> actions;
  if (options.script) actions = simhost::loadScript(*options.script);
  for (const auto& text : options.at) {
    simhost::ScriptAction action;
    if (simhost::parseAction(text, "--at \"" + text + "\"", action))
      actions.push_back(std::move(action));
  }
  std::stable_sort(actions.begin(), actions.end(),
                   [](const auto& a, const auto& b) { return a.atSeconds < b.atSeconds; });
  for (const auto& action : actions)
    if (action.atSeconds > options.seconds)
      throw std::invalid_argument(action.where + ": at " + std::to_string(action.atSeconds) +
                                  " s, after the end of the run");
  return actions;
}

std::string actionText(const simhost::ScriptAction& action) {
  std::string text = action.verb;
  for (const std::string& arg : action.args) text += " " + arg;
  return text;
}

// Runs the frames, the due actions and the logs; returns false if an action failed.
bool fly(simhost::Simulator& sim, const simhost::ProgramOptions& options,
         const std::vector<simhost::ScriptAction>& actions,
         std::optional<simhost::TrackLog>& track) {
  // Indexes the first action not yet run; because actions are sorted, the loop stops at the first
  // one still in the future.
  std::size_t next = 0;
  long lastStatusSecond = -1;
  auto runDueActions = [&] {
    // The 1e-9 tolerance absorbs rounding between the clock's frame divided by its rate and the
    // decimal time in the script, so an action due at a frame's time is not put off by a frame.
    for (; next < actions.size() && actions[next].atSeconds <= sim.time() + 1e-9; ++next) {
      if (track) track->noteAction(actionText(actions[next]));
      simhost::runAction(sim, actions[next], options.screenshotOptions);
    }
  };
  try {
    while (!stopRequested) {
      // Due actions run before the end check, so an action at exactly --seconds still runs, and
      // the loop stops without running a frame past the end.
      runDueActions();
      if (sim.time() + 1e-9 >= options.seconds) break;
      sim.runFrames(1);
      if (track) track->record(sim);
      const long second = static_cast<long>(sim.time());
      // lastStatusSecond starts at -1 so the first frame writes a status; after that there is one
      // write per whole simulated second.
      if (options.status && second != lastStatusSecond) {
        simhost::writeStatus(*options.status, sim);
        lastStatusSecond = second;
      }
    }
  } catch (const std::runtime_error& error) {
    // Action failures arrive here as runtime_error carrying the action's place. The run stops, but
    // main still writes the end outputs and unloads the plug-in.
    std::fprintf(stderr, "skyweave-sim: %s\n", error.what());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  simhost::ProgramOptions options;
  if (const auto exitCode = simhost::parseOptions(argc, argv, options)) return *exitCode;
  std::signal(SIGINT, requestStop);
  std::signal(SIGTERM, requestStop);

  try {
    const std::vector<simhost::ScriptAction> actions = readActions(options);
    simhost::Simulator sim(options.simulator);
    sim.data().setWriteLogging(false);
    std::optional<simhost::TrackLog> track;
    if (options.track) track.emplace(*options.track);
    if (options.plugin) {
      // The plug-in connects as it starts: the log shows how long that held the simulator.
      if (track) track->noteAction("load plug-in");
      try {
        const simhost::PluginInfo& info = sim.loadPlugin(*options.plugin).info();
        std::printf("skyweave-sim: loaded \"%s\" (%s): %s\n", info.name.c_str(),
                    info.signature.c_str(), info.description.c_str());
      } catch (const simhost::LoadError& error) {
        std::fprintf(stderr, "skyweave-sim: %s\n", error.what());
        // A plug-in that fails to load exits with 2 before any frame runs, so no screenshot, dump
        // or status is written.
        return kExitLoadFailed;
      }
    }
    bool ok = fly(sim, options, actions, track);
    if (stopRequested) std::printf("skyweave-sim: stopped by a signal at %.3f s\n", sim.time());
    if (options.screenshot) sim.screenshot(*options.screenshot, options.screenshotOptions);
    if (options.dump) simhost::writeDump(*options.dump, sim);
    if (options.status) simhost::writeStatus(*options.status, sim);

    if (sim.plugin()) {
      const std::vector<std::string> leftovers = sim.unloadPlugin();
      if (leftovers.empty()) {
        std::printf("skyweave-sim: the plug-in left nothing registered\n");
      } else {
        std::printf("skyweave-sim: the plug-in left registered:\n");
        for (const auto& line : leftovers) std::printf("  - %s\n", line.c_str());
        // Anything left registered, like any logged misuse below, turns the exit status to 1 even
        // when every action succeeded.
        ok = false;
      }
    }
    if (!sim.misuse().empty()) {
      std::printf("skyweave-sim: %zu misuse(s) of the host interface were logged\n",
                  sim.misuse().entries().size());
      ok = false;
    }
    return ok ? 0 : kExitProblems;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "skyweave-sim: %s\n", error.what());
    // Errors from reading or checking the script, including actions timed after the end, finish
    // here with status 1.
    return kExitProblems;
  }
}
