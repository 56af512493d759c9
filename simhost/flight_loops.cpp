#include "simhost/flight_loops.h"

#include <cmath>
#include <cstdio>

namespace simhost {
namespace {

// Intervals arrive as floats: 0.3f is 0.30000001 s, which would push a deadline that falls on
// a frame to the next one. A microsecond of slack keeps it on its frame; it is far below any
// frame length, so no callback runs a frame early.
constexpr double kDeadlineSlackSeconds = 1e-6;

std::string describeRegistration(const char* what, XPLMFlightLoop_f callback, void* refcon) {
  char text[128];
  std::snprintf(text, sizeof text, "%s %p (refcon %p)", what,
                reinterpret_cast<void*>(callback), refcon);
  return text;
}

}  // namespace

FlightLoops::Registration* FlightLoops::lookup(XPLMFlightLoop_f callback, void* refcon) {
  for (auto& registration : registrations_)
    if (!registration.removed && registration.callback == callback && registration.refcon == refcon)
      return &registration;
  return nullptr;
}

void FlightLoops::schedule(Registration& registration, float interval) {
  if (!std::isfinite(interval)) {
    misuse_.report(describeRegistration("flight loop", registration.callback, registration.refcon) +
                   " asked for a non-finite interval; made inactive");
    registration.wait = Registration::Wait::Inactive;
  } else if (interval > 0) {
    registration.wait = Registration::Wait::Seconds;
    registration.dueSeconds = clock_.seconds() + interval;
  } else if (interval < 0) {
    registration.wait = Registration::Wait::Loops;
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
  if (Registration* existing = lookup(callback, refcon)) {
    misuse_.report(describeRegistration("flight loop", callback, refcon) +
                   " registered twice; rescheduled instead");
    schedule(*existing, interval);
    return;
  }
  Registration registration{callback, refcon, Registration::Wait::Inactive, 0, 0,
                            clock_.seconds()};
  schedule(registration, interval);
  registrations_.push_back(registration);
}

void FlightLoops::remove(XPLMFlightLoop_f callback, void* refcon) {
  Registration* registration = lookup(callback, refcon);
  if (!registration) {
    misuse_.report(describeRegistration("XPLMUnregisterFlightLoopCallback: no flight loop",
                                        callback, refcon));
    return;
  }
  if (runningCallback_ == callback && runningRefcon_ == refcon)
    misuse_.report(describeRegistration("flight loop", callback, refcon) +
                   " unregistered itself from inside its own call");
  registration->removed = true;
  if (!dispatching_) std::erase_if(registrations_, [](const Registration& r) { return r.removed; });
}

void FlightLoops::dispatch() {
  ++loopCounter_;
  const double now = clock_.seconds();
  const float sinceAnyLoop = static_cast<float>(now - lastDispatchSeconds_);
  lastDispatchSeconds_ = now;
  // Index-based: callbacks may register (appending) or unregister (marking) during the pass.
  const std::size_t count = registrations_.size();
  dispatching_ = true;
  for (std::size_t i = 0; i < count; ++i) {
    Registration& registration = registrations_[i];
    const bool due =
        !registration.removed &&
        ((registration.wait == Registration::Wait::Seconds &&
          now + kDeadlineSlackSeconds >= registration.dueSeconds) ||
         (registration.wait == Registration::Wait::Loops && loopCounter_ >= registration.dueLoop));
    if (!due) continue;
    const float sinceMyLastCall = static_cast<float>(now - registration.lastCallSeconds);
    const XPLMFlightLoop_f callback = registration.callback;
    void* const refcon = registration.refcon;
    runningCallback_ = callback;
    runningRefcon_ = refcon;
    const float next = callback(sinceMyLastCall, sinceAnyLoop, static_cast<int>(loopCounter_), refcon);
    runningCallback_ = nullptr;
    Registration& after = registrations_[i];  // the vector may have grown during the call
    after.lastCallSeconds = now;
    if (!after.removed) schedule(after, next);
  }
  dispatching_ = false;
  std::erase_if(registrations_, [](const Registration& r) { return r.removed; });
}

std::vector<std::string> FlightLoops::describe() const {
  std::vector<std::string> lines;
  for (const auto& registration : registrations_)
    if (!registration.removed)
      lines.push_back(describeRegistration("flight loop", registration.callback, registration.refcon));
  return lines;
}

}  // namespace simhost
