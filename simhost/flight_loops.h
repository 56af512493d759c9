// Flight-loop callbacks on the simulated clock. An interval above 0 is seconds until the next
// call (never early: the first frame at or after the deadline), below 0 a number of flight
// loops (-1: the next one), and 0 leaves the callback registered but inactive. Each frame runs
// the loops of the phase before the flight model, then, after the model has moved the aircraft,
// those of the phase after it. A registered callback (the legacy call, always before the flight
// model) is known by its (callback, refcon) pair; a created one by its handle, and it stays
// inactive until it is scheduled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/shell/host_api.h"
#include "simhost/misuse_log.h"
#include "simhost/sim_clock.h"

namespace simhost {

class FlightLoops {
 public:
  struct Registration {
    XPLMFlightLoop_f callback;
    void* refcon;
    XPLMFlightLoopPhaseType phase;
    XPLMFlightLoopID created;  // null for a registered callback
    enum class Wait { Inactive, Seconds, Loops } wait;
    double dueSeconds;       // when wait is Seconds
    std::int64_t dueLoop;    // when wait is Loops
    double lastCallSeconds;  // registration time until the first call
    bool removed = false;
  };

  FlightLoops(const SimClock& clock, MisuseLog& misuse) : clock_(clock), misuse_(misuse) {}

  // ---- Registered callbacks (before the flight model) ----
  void add(XPLMFlightLoop_f callback, float interval, void* refcon);
  void remove(XPLMFlightLoop_f callback, void* refcon);

  // ---- Created flight loops ----
  // Null (and misuse) for a bad structure size, phase or callback.
  XPLMFlightLoopID create(const XPLMCreateFlightLoop_t* params);
  void schedule(XPLMFlightLoopID flightLoop, float interval, bool relativeToNow);
  void destroy(XPLMFlightLoopID flightLoop);

  // Calls every due callback of the phase in registration order; the phase before the flight
  // model counts the loop, once per frame. Callbacks registered during the pass wait for the
  // next one.
  void dispatch(XPLMFlightLoopPhaseType phase);

  std::int64_t loopCounter() const { return loopCounter_; }
  const std::vector<Registration>& registrations() const { return registrations_; }
  // One line per registration still present, for the leftover report.
  std::vector<std::string> describe() const;

 private:
  void reschedule(Registration& registration, float interval, double fromSeconds);
  Registration* lookup(XPLMFlightLoop_f callback, void* refcon);
  Registration* lookupCreated(XPLMFlightLoopID flightLoop, const char* function);
  void markRemoved(Registration& registration, const std::string& what);

  const SimClock& clock_;
  MisuseLog& misuse_;
  std::vector<Registration> registrations_;
  std::int64_t loopCounter_ = 0;
  std::uint32_t createdCount_ = 0;
  double lastDispatchSeconds_ = 0.0;
  bool dispatching_ = false;  // removals are swept after the pass
  // The registration being called (by value: the vector may grow during the call).
  XPLMFlightLoop_f runningCallback_ = nullptr;
  void* runningRefcon_ = nullptr;
};

}  // namespace simhost
