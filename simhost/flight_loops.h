// Flight-loop callbacks on the simulated clock. An interval above 0 is seconds until the next
// call (never early: the first frame at or after the deadline), below 0 a number of flight
// loops (-1: the next one), and 0 leaves the callback registered but inactive. A registration
// is known by its (callback, refcon) pair.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/host_api.h"
#include "simhost/misuse_log.h"
#include "simhost/sim_clock.h"

namespace simhost {

class FlightLoops {
 public:
  struct Registration {
    XPLMFlightLoop_f callback;
    void* refcon;
    enum class Wait { Inactive, Seconds, Loops } wait;
    double dueSeconds;        // when wait is Seconds
    std::int64_t dueLoop;     // when wait is Loops
    double lastCallSeconds;   // registration time until the first call
    bool removed = false;
  };

  FlightLoops(const SimClock& clock, MisuseLog& misuse) : clock_(clock), misuse_(misuse) {}

  void add(XPLMFlightLoop_f callback, float interval, void* refcon);
  void remove(XPLMFlightLoop_f callback, void* refcon);

  // One flight-loop pass, once per frame: counts the loop and calls every due callback in
  // registration order. Callbacks registered during the pass wait for the next one.
  void dispatch();

  std::int64_t loopCounter() const { return loopCounter_; }
  const std::vector<Registration>& registrations() const { return registrations_; }
  // One line per registration still present, for the leftover report.
  std::vector<std::string> describe() const;

 private:
  void schedule(Registration& registration, float interval);
  Registration* lookup(XPLMFlightLoop_f callback, void* refcon);

  const SimClock& clock_;
  MisuseLog& misuse_;
  std::vector<Registration> registrations_;
  std::int64_t loopCounter_ = 0;
  double lastDispatchSeconds_ = 0.0;
  bool dispatching_ = false;  // removals are swept after the pass
  // The registration being called (by value: the vector may grow during the call).
  XPLMFlightLoop_f runningCallback_ = nullptr;
  void* runningRefcon_ = nullptr;
};

}  // namespace simhost
