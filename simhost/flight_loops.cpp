/*
 * Runs flight-loop callbacks from one vector that holds both registered callbacks, known by
 * (callback, refcon), and created loops, known by a handle. add and create append entries;
 * reschedule turns an interval into a seconds deadline, a loop-count deadline or inactivity.
 * dispatch runs the due entries of one phase and reschedules each from the interval its callback
 * returns. Removal only marks an entry; while dispatching_ is set the sweep waits until the pass
 * ends, keeping dispatch's indices valid. runningCallback_ and runningRefcon_ let markRemoved
 * notice a callback removing itself.
 */
#include "simhost/flight_loops.h"

#include <cmath>
#include <cstdio>

#include "simhost/handle_table.h"

namespace simhost {
namespace {

// Intervals arrive as floats: 0.3f is 0.30000001 s, which would push a deadline that falls on
// a frame to the next one. A microsecond of slack keeps it on its frame; it is far below any
// frame length, so no callback runs a frame early.
constexpr double kDeadlineSlackSeconds = 1e-6;

std::string describeRegistration(const char* what, XPLMFlightLoop_f callback, void* refcon) {
  char text[128];
  std::snprintf(text, sizeof text, "%s %p (refcon %p)", what, reinterpret_cast<void*>(callback),
                refcon);
  return text;
}

// Created loops are described by handle and phase, registered ones by callback and refcon.
std::string describeLoop(const FlightLoops::Registration& registration) {
  if (!registration.created)
    return describeRegistration("flight loop", registration.callback, registration.refcon);
  char text[160];
  std::snprintf(
      text, sizeof text, "created flight loop %p (callback %p, refcon %p, %s)",
      registration.created, reinterpret_cast<void*>(registration.callback), registration.refcon,
      registration.phase == xplm_FlightLoop_Phase_AfterFlightModel ? "after the flight model"
                                                                   : "before the flight model");
  return text;
}

}  // namespace

// Skips created loops, so removing a registered callback never hits a created loop with the same
// callback and refcon.
FlightLoops::Registration* FlightLoops::lookup(XPLMFlightLoop_f callback, void* refcon) {
  for (auto& registration : registrations_)
    if (!registration.removed && !registration.created && registration.callback == callback &&
        registration.refcon == refcon)
      return &registration;
  return nullptr;
}

FlightLoops::Registration* FlightLoops::lookupCreated(XPLMFlightLoopID flightLoop,
                                                      const char* function) {
  for (auto& registration : registrations_)
    if (!registration.removed && registration.created && registration.created == flightLoop)
      return &registration;
  misuse_.report(handleText((std::string(function) + ": unknown flight loop").c_str(), flightLoop));
  return nullptr;
}

void FlightLoops::reschedule(Registration& registration, float interval, double fromSeconds) {
  // NaN or an infinite interval makes the loop inactive rather than giving a deadline no frame
  // could meet.
  if (!std::isfinite(interval)) {
    misuse_.report(describeLoop(registration) + " asked for a non-finite interval; made inactive");
    registration.wait = Registration::Wait::Inactive;
  } else if (interval > 0) {
    registration.wait = Registration::Wait::Seconds;
    // Example: 0.3 s asked at 10.0 s gives a deadline near 10.3; dispatch runs it on the first
    // frame where now plus the slack reaches it.
    registration.dueSeconds = fromSeconds + interval;
  } else if (interval < 0) {
    registration.wait = Registration::Wait::Loops;
    // Truncated, then at least 1: -1 gives the next loop, -2.7 gives 2 loops, and -0.5 truncates
    // to 0 and is raised to 1.
    const auto loops = std::max<std::int64_t>(1, static_cast<std::int64_t>(-interval));
    registration.dueLoop = loopCounter_ + loops;
  } else {
    registration.wait = Registration::Wait::Inactive;
  }
}

void FlightLoops::add(XPLMFlightLoop_f callback, float interval, void* refcon) {
  if (!callback) {
    misuse_.report("XPLMRegisterFlightLoopCallback: null callback");
    return;
  }
  // A duplicate keeps its entry and its lastCallSeconds; only the schedule changes.
  if (Registration* existing = lookup(callback, refcon)) {
    misuse_.report(describeLoop(*existing) + " registered twice; rescheduled instead");
    reschedule(*existing, interval, clock_.seconds());
    return;
  }
  // Registered callbacks always run before the flight model; lastCallSeconds starts at
  // registration time.
  Registration registration{callback,
                            refcon,
                            xplm_FlightLoop_Phase_BeforeFlightModel,
                            nullptr,
                            Registration::Wait::Inactive,
                            0,
                            0,
                            clock_.seconds()};
  reschedule(registration, interval, clock_.seconds());
  registrations_.push_back(registration);
}

void FlightLoops::markRemoved(Registration& registration, const std::string& what) {
  if (runningCallback_ == registration.callback && runningRefcon_ == registration.refcon)
    misuse_.report(describeLoop(registration) + " " + what + " from inside its own call");
  registration.removed = true;
  // During dispatch the entry is only marked, and dispatch erases it when the pass ends.
  if (!dispatching_) std::erase_if(registrations_, [](const Registration& r) { return r.removed; });
}

void FlightLoops::remove(XPLMFlightLoop_f callback, void* refcon) {
  Registration* registration = lookup(callback, refcon);
  if (!registration) {
    misuse_.report(
        describeRegistration("XPLMUnregisterFlightLoopCallback: no flight loop", callback, refcon));
    return;
  }
  markRemoved(*registration, "unregistered itself");
}

XPLMFlightLoopID FlightLoops::create(const XPLMCreateFlightLoop_t* params) {
  if (!params || params->structSize != static_cast<int>(sizeof(XPLMCreateFlightLoop_t)) ||
      !params->callbackFunc ||
      (params->phase != xplm_FlightLoop_Phase_BeforeFlightModel &&
       params->phase != xplm_FlightLoop_Phase_AfterFlightModel)) {
    misuse_.report(
        "XPLMCreateFlightLoop: null parameters, a wrong structure size, an unknown "
        "phase or a null callback");
    return nullptr;
  }
  // The counter is raised before use, so the first handle's low 32 bits are 1 and none of them is
  // null.
  auto* handle =
      reinterpret_cast<XPLMFlightLoopID>((std::uintptr_t{kFlightLoopTag} << 32) | ++createdCount_);
  // A created loop stays inactive until schedule is called for it.
  registrations_.push_back({params->callbackFunc, params->refcon, params->phase, handle,
                            Registration::Wait::Inactive, 0, 0, clock_.seconds()});
  return handle;
}

void FlightLoops::schedule(XPLMFlightLoopID flightLoop, float interval, bool relativeToNow) {
  if (Registration* registration = lookupCreated(flightLoop, "XPLMScheduleFlightLoop"))
    reschedule(*registration, interval,
               relativeToNow ? clock_.seconds() : registration->lastCallSeconds);
}

void FlightLoops::destroy(XPLMFlightLoopID flightLoop) {
  if (Registration* registration = lookupCreated(flightLoop, "XPLMDestroyFlightLoop"))
    markRemoved(*registration, "destroyed itself");
}

void FlightLoops::dispatch(XPLMFlightLoopPhaseType phase) {
  // Only the phase before the flight model counts the loop, so callbacks after the model get the
  // same loop number in that frame.
  if (phase == xplm_FlightLoop_Phase_BeforeFlightModel) ++loopCounter_;
  const double now = clock_.seconds();
  // Measured from the previous dispatch of either phase, so the phase after the model gets the
  // time since the phase before it.
  const float sinceAnyLoop = static_cast<float>(now - lastDispatchSeconds_);
  lastDispatchSeconds_ = now;
  // Index-based: callbacks may register (appending) or unregister (marking) during the pass.
  const std::size_t count = registrations_.size();
  dispatching_ = true;
  for (std::size_t i = 0; i < count; ++i) {
    Registration& registration = registrations_[i];
    const bool due =
        !registration.removed && registration.phase == phase &&
        ((registration.wait == Registration::Wait::Seconds &&
          now + kDeadlineSlackSeconds >= registration.dueSeconds) ||
         (registration.wait == Registration::Wait::Loops && loopCounter_ >= registration.dueLoop));
    if (!due) continue;
    // On a first call this is the time since registration or creation.
    const float sinceMyLastCall = static_cast<float>(now - registration.lastCallSeconds);
    const XPLMFlightLoop_f callback = registration.callback;
    void* const refcon = registration.refcon;
    runningCallback_ = callback;
    runningRefcon_ = refcon;
    const float next =
        callback(sinceMyLastCall, sinceAnyLoop, static_cast<int>(loopCounter_), refcon);
    runningCallback_ = nullptr;
    Registration& after = registrations_[i];  // the vector may have grown during the call
    // Set even when the callback removed itself; such an entry is not rescheduled and is swept
    // below.
    after.lastCallSeconds = now;
    // The callback's return is its next interval, counted from this frame: returning 0 leaves it
    // registered but inactive.
    if (!after.removed) reschedule(after, next, now);
  }
  dispatching_ = false;
  std::erase_if(registrations_, [](const Registration& r) { return r.removed; });
}

std::vector<std::string> FlightLoops::describe() const {
  std::vector<std::string> lines;
  for (const auto& registration : registrations_)
    if (!registration.removed) lines.push_back(describeLoop(registration));
  return lines;
}

}  // namespace simhost
