/*
 * Tests the simulated flight-loop scheduler on a clock of 10 frames per second. It checks when
 * callbacks run for an interval in seconds or as a negative loop count, and what arguments they
 * get. It checks how registration, rescheduling and unregistering are matched by callback and
 * refcon, and how created loops run before or after the flight model step. It also checks how
 * runUntil and runFor bound a run. Recorder and PhaseRecorder log every call through their refcon
 * and return the next interval, which sets their following call.
 */
#include <gmock/gmock.h>

#include "sim_fixture.h"

namespace simhost::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A flight loop that records the frames it ran on and returns scripted intervals in turn
// (the last one again when they run out).
struct Recorder {
  explicit Recorder(std::vector<float> scripted) : intervals(std::move(scripted)) {}
  std::vector<float> intervals;
  std::vector<std::int64_t> frames;
  std::vector<float> sinceLastCall;
  std::vector<int> counters;
  bool unregisterSelf = false;

  static float callback(float sinceLast, float, int counter, void* refcon) {
    auto* self = static_cast<Recorder*>(refcon);
    // The absolute frame count; IntervalsOnTheSimulatedClock subtracts the frame at registration.
    self->frames.push_back(Simulator::current()->frameCount());
    self->sinceLastCall.push_back(sinceLast);
    self->counters.push_back(counter);
    if (self->unregisterSelf) XPLMUnregisterFlightLoopCallback(callback, refcon);
    // frames already holds this call, so i is the call's index, capped at the last interval. With
    // {-1, 0}, call 1 returns -1 and every later call returns 0.
    const std::size_t i = std::min(self->frames.size() - 1, self->intervals.size() - 1);
    return self->intervals[i];
  }
};

class FlightLoopsTest : public SimTest {
 protected:
  void adjust(SimulatorOptions& options) override { options.framesPerSecond = 10; }  // 0.1 s frames
};

TEST_F(FlightLoopsTest, IntervalsOnTheSimulatedClock) {
  struct Case {
    const char* what;
    float first;
    std::vector<float> then;
    std::vector<std::int64_t> expectedFrames;  // within 12 frames
  } cases[] = {
      {"seconds: never early, first frame at or after the deadline", 0.25f, {0.3f}, {3, 6, 9, 12}},
      {"exact multiples of the frame stay on their frame", 0.5f, {0.5f}, {5, 10}},
      {"-1 is every loop", -1.0f, {-1.0f}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"-3 is every third loop", -3.0f, {-3.0f}, {3, 6, 9, 12}},
      {"0 at registration: never called", 0.0f, {-1.0f}, {}},
      {"returning 0 stops the calls", -2.0f, {-1.0f, 0.0f}, {2, 3}},
      {"mixed", 0.1f, {-2.0f, 0.35f, -1.0f}, {1, 3, 7, 8, 9, 10, 11, 12}},
  };
  // Trace of "mixed": 0.1 s runs at frame 1, which returns -2, so the next run is at frame 3.
  // Frame 3 returns 0.35 s, giving 0.65 s and frame 7, after which -1 runs every frame. In the
  // first case, 0.25 s lands on frame 3 (0.3 s), and each 0.3 s counts from that call.
  for (const auto& c : cases) {
    Recorder recorder(c.then);
    // All cases share one simulator, so frames are made relative to the count at registration.
    const std::int64_t start = sim().frameCount();
    XPLMRegisterFlightLoopCallback(Recorder::callback, c.first, &recorder);
    sim().runFrames(12);
    XPLMUnregisterFlightLoopCallback(Recorder::callback, &recorder);
    for (auto& frame : recorder.frames) frame -= start;
    EXPECT_EQ(recorder.frames, c.expectedFrames) << c.what;
  }
}

TEST_F(FlightLoopsTest, InactiveCallbackStaysRegisteredUntilUnregistered) {
  // Returning 0 stops the calls but keeps the registration. Registering again puts it back on the
  // next loop and is logged as misuse.
  Recorder recorder({0.0f});
  XPLMRegisterFlightLoopCallback(Recorder::callback, -1.0f, &recorder);
  sim().runFrames(5);
  EXPECT_EQ(recorder.frames.size(), 1u);
  EXPECT_EQ(sim().flightLoops().registrations().size(), 1u);
  // Registering again reschedules it (and says so).
  XPLMRegisterFlightLoopCallback(Recorder::callback, -1.0f, &recorder);
  sim().runFrames(1);
  EXPECT_EQ(recorder.frames.size(), 2u);
  EXPECT_THAT(takeMisuse(), ElementsAre(HasSubstr("registered twice")));
  XPLMUnregisterFlightLoopCallback(Recorder::callback, &recorder);
  EXPECT_TRUE(sim().flightLoops().registrations().empty());
}

TEST_F(FlightLoopsTest, ArgumentsTellTheTimesAndTheLoopCount) {
  Recorder recorder({0.3f});
  // Registered at frame 2 (0.2 s), the first call comes at frame 4 (0.4 s) and the second 0.3 s
  // later at frame 7. The counter of 4 counts loops from the start of the run, not from
  // registration.
  sim().runFrames(2);
  XPLMRegisterFlightLoopCallback(Recorder::callback, 0.2f, &recorder);
  sim().runFrames(7);
  ASSERT_EQ(recorder.frames.size(), 2u);
  EXPECT_NEAR(recorder.sinceLastCall[0], 0.2, 1e-6);  // since registration
  EXPECT_NEAR(recorder.sinceLastCall[1], 0.3, 1e-6);
  EXPECT_EQ(recorder.counters[0], 4);  // the fourth flight loop of the run
  XPLMUnregisterFlightLoopCallback(Recorder::callback, &recorder);
}

TEST_F(FlightLoopsTest, RegistrationIsThePairOfCallbackAndRefcon) {
  // b's -2 makes its first call wait two loops, and its returned -1 then runs it every loop.
  // Unregistering a leaves b alone, and the second unregister of b is the one misuse entry.
  Recorder a({-1.0f}), b({-1.0f});
  XPLMRegisterFlightLoopCallback(Recorder::callback, -1.0f, &a);
  XPLMRegisterFlightLoopCallback(Recorder::callback, -2.0f, &b);
  sim().runFrames(4);
  XPLMUnregisterFlightLoopCallback(Recorder::callback, &a);
  sim().runFrames(2);
  EXPECT_EQ(a.frames.size(), 4u);
  EXPECT_THAT(b.frames, ElementsAre(2, 3, 4, 5, 6));
  XPLMUnregisterFlightLoopCallback(Recorder::callback, &b);
  XPLMUnregisterFlightLoopCallback(Recorder::callback, &b);
  EXPECT_THAT(takeMisuse(), ElementsAre(HasSubstr("no flight loop")));
}

TEST_F(FlightLoopsTest, UnregisteringFromInsideTheCallbackIsMisuseButTakesEffect) {
  // The unregister inside the call takes effect, with no further calls and no registration left,
  // and is also logged as misuse.
  Recorder recorder({-1.0f});
  recorder.unregisterSelf = true;
  XPLMRegisterFlightLoopCallback(Recorder::callback, -1.0f, &recorder);
  sim().runFrames(3);
  EXPECT_EQ(recorder.frames.size(), 1u);
  EXPECT_TRUE(sim().flightLoops().registrations().empty());
  EXPECT_THAT(takeMisuse(), ElementsAre(HasSubstr("from inside its own call")));
}

// A created loop that records each call's frame and how many frames the flight model had run
// by then (the track gets a point as the model steps).
struct PhaseRecorder {
  // Frame count and track size at each call; the track size shows how many model steps had run.
  std::vector<std::pair<std::int64_t, std::size_t>> calls;
  float next = -1.0f;
  static float callback(float, float, int, void* refcon) {
    auto* self = static_cast<PhaseRecorder*>(refcon);
    self->calls.emplace_back(Simulator::current()->frameCount(),
                             Simulator::current()->track().size());
    return self->next;
  }
};

TEST_F(FlightLoopsTest, CreatedLoopsRunInTheirPhaseOnceScheduled) {
  using ::testing::Pair;
  PhaseRecorder before, after;
  XPLMCreateFlightLoop_t params{sizeof(XPLMCreateFlightLoop_t),
                                xplm_FlightLoop_Phase_BeforeFlightModel, PhaseRecorder::callback,
                                &before};
  // Created loops stay inactive until XPLMScheduleFlightLoop. In the same frame the before-model
  // loop sees a track one point shorter than the after-model loop: at frame 3 it sees 2 and the
  // other 3.
  XPLMFlightLoopID beforeLoop = XPLMCreateFlightLoop(&params);
  params.phase = xplm_FlightLoop_Phase_AfterFlightModel;
  params.refcon = &after;
  XPLMFlightLoopID afterLoop = XPLMCreateFlightLoop(&params);
  sim().runFrames(2);
  EXPECT_TRUE(before.calls.empty() && after.calls.empty()) << "inactive until scheduled";

  // The last argument 1 counts -1 from now, so both loops first run at frame 3.
  XPLMScheduleFlightLoop(beforeLoop, -1.0f, 1);
  XPLMScheduleFlightLoop(afterLoop, -1.0f, 1);
  sim().runFrames(2);
  EXPECT_THAT(before.calls, ElementsAre(Pair(3, 2u), Pair(4, 3u)));  // the model not yet stepped
  EXPECT_THAT(after.calls, ElementsAre(Pair(3, 3u), Pair(4, 4u)));
  // Relative to its last call (frame 5, 0.5 s) rather than to now (0.6 s).
  after.next = 0.0f;
  sim().runFrames(2);
  // 0.5 + 0.25 = 0.75 s gives frame 8. Counted from now it would be 0.85 s and frame 9.
  XPLMScheduleFlightLoop(afterLoop, 0.25f, 0);
  sim().runFrames(4);
  EXPECT_THAT(after.calls, ElementsAre(Pair(3, 3u), Pair(4, 4u), Pair(5, 5u), Pair(8, 8u)));

  XPLMDestroyFlightLoop(beforeLoop);
  XPLMDestroyFlightLoop(afterLoop);
  // Destroying afterLoop a second time gives the first misuse entry, and structSize 8 gives the
  // second, with a null result.
  XPLMDestroyFlightLoop(afterLoop);
  params.structSize = 8;
  EXPECT_EQ(XPLMCreateFlightLoop(&params), nullptr);
  EXPECT_TRUE(sim().flightLoops().registrations().empty());
  EXPECT_THAT(takeMisuse(), ElementsAre(HasSubstr("XPLMDestroyFlightLoop: unknown flight loop"),
                                        HasSubstr("wrong structure size")));
}

TEST_F(FlightLoopsTest, RunUntilStopsAtThePredicateOrTheBound) {
  Recorder recorder({-1.0f});
  XPLMRegisterFlightLoopCallback(Recorder::callback, -1.0f, &recorder);
  // One call per frame, so five calls end at frame 5 and runUntil returns true. A predicate that
  // never holds runs the whole 1.0 s bound, 10 frames to 15, and returns false. runFor(0.5) adds 5
  // more frames: 20 frames, 2.0 s.
  EXPECT_TRUE(sim().runUntil([&] { return recorder.frames.size() == 5; }, 10.0));
  EXPECT_EQ(sim().frameCount(), 5);
  EXPECT_FALSE(sim().runUntil([] { return false; }, 1.0));
  EXPECT_EQ(sim().frameCount(), 15);
  sim().runFor(0.5);
  EXPECT_DOUBLE_EQ(sim().time(), 2.0);
  XPLMUnregisterFlightLoopCallback(Recorder::callback, &recorder);
}

}  // namespace
}  // namespace simhost::testing
