/*
 * Keeps draw-callback registrations in one vector and calls them phase by phase. add refuses a
 * null callback, a phase outside kKnownPhases or a tuple that is already live; remove marks the
 * matching entry removed. run calls the live entries of one phase and side in order, watching the
 * drawing record's count to spot callbacks that draw nothing. The running_ depth is shared state:
 * removed entries are erased only when no run is in progress, so a callback may unregister itself
 * or others mid-pass.
 */
#include "simhost/draw_callbacks.h"

#include <algorithm>
#include <cstdio>

namespace simhost {
namespace {

// add returns 0 for any phase not in this list, without a misuse report.
constexpr XPLMDrawingPhase kKnownPhases[] = {0, 5, 10, 15, 20, 25, 30, 31, 35, 40, 45, 50, 55};

std::string describeTuple(XPLMDrawCallback_f callback, XPLMDrawingPhase phase, bool before,
                          void* refcon) {
  char text[160];
  std::snprintf(text, sizeof text, "draw callback %p (phase %d, %s, refcon %p)",
                reinterpret_cast<void*>(callback), phase, before ? "before" : "after", refcon);
  return text;
}

}  // namespace

int DrawCallbacks::add(XPLMDrawCallback_f callback, XPLMDrawingPhase phase, int wantsBefore,
                       void* refcon) {
  if (!callback) {
    misuse_.report("XPLMRegisterDrawCallback: null callback");
    return 0;
  }
  if (std::find(std::begin(kKnownPhases), std::end(kKnownPhases), phase) == std::end(kKnownPhases))
    return 0;
  const bool before = wantsBefore != 0;
  // Only live entries count as duplicates, so a tuple removed during a run can be added again at
  // once.
  for (const auto& r : registrations_)
    if (!r.removed && r.callback == callback && r.phase == phase && r.before == before &&
        r.refcon == refcon) {
      misuse_.report(describeTuple(callback, phase, before, refcon) + " registered twice");
      return 0;
    }
  registrations_.push_back({callback, phase, before, refcon});
  return 1;
}

int DrawCallbacks::remove(XPLMDrawCallback_f callback, XPLMDrawingPhase phase, int wantsBefore,
                          void* refcon) {
  const bool before = wantsBefore != 0;
  for (auto& r : registrations_)
    if (!r.removed && r.callback == callback && r.phase == phase && r.before == before &&
        r.refcon == refcon) {
      r.removed = true;
      // Inside a run, erasing would shift the entries under run's index loop, so removal only
      // marks and the outermost run sweeps.
      if (running_ == 0) std::erase_if(registrations_, [](const auto& x) { return x.removed; });
      return 1;
    }
  misuse_.report("XPLMUnregisterDrawCallback: no " +
                 describeTuple(callback, phase, before, refcon));
  return 0;
}

bool DrawCallbacks::run(XPLMDrawingPhase phase, bool before) {
  bool simulatorDraws = true;
  ++running_;
  // The size is fixed before the loop: registrations added by a callback wait for the next run.
  const std::size_t count = registrations_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Copied because a registration added during the callback can reallocate the vector; the
    // counter is written back through a fresh index.
    const Registration r = registrations_[i];
    if (r.removed || r.phase != phase || r.before != before) continue;
    const std::size_t drawnBefore = drawing_.drawnCount();
    const int result = r.callback(phase, before ? 1 : 0, r.refcon);
    // One "before" callback returning 0 is enough to suppress; "after" results are ignored.
    if (before && result == 0) simulatorDraws = false;
    int& silentCalls = registrations_[i].silentCalls;
    // Example: a callback that draws nothing reaches 100 on its hundredth silent call and is
    // reported once; call 101 gives 101, so no repeat; any drawing resets it to 0.
    silentCalls = drawing_.drawnCount() == drawnBefore ? silentCalls + 1 : 0;
    if (silentCalls == kSilentCallsTolerated)
      misuse_.report(describeTuple(r.callback, r.phase, r.before, r.refcon) + " drew nothing in " +
                     std::to_string(kSilentCallsTolerated) +
                     " calls in a row: work that does not draw belongs in a flight loop");
  }
  if (--running_ == 0) std::erase_if(registrations_, [](const auto& x) { return x.removed; });
  return simulatorDraws;
}

std::vector<std::string> DrawCallbacks::describe() const {
  std::vector<std::string> lines;
  for (const auto& r : registrations_)
    if (!r.removed) lines.push_back(describeTuple(r.callback, r.phase, r.before, r.refcon));
  return lines;
}

}  // namespace simhost
