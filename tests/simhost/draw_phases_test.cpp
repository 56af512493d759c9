/*
 * Tests the simulated draw-callback layer. It checks which phases each renderer calls and in what
 * order, how registrations are matched on unregister, and how drawing done inside a callback is
 * recorded per frame. It also checks which GL and graphics-state uses are reported as misuse.
 * PhaseLog records each call through its refcon. registerAll and unregisterAll cover the same
 * eight phase and before/after pairs, so tests that use both leave nothing registered.
 */
#include <gmock/gmock.h>

#include "sim_fixture.h"

namespace simhost::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct PhaseLog {
  std::vector<std::pair<int, int>> calls;  // (phase, isBefore)
  // Draws nothing and returns 1; refcon must point at a live PhaseLog.
  static int callback(XPLMDrawingPhase phase, int isBefore, void* refcon) {
    static_cast<PhaseLog*>(refcon)->calls.emplace_back(phase, isBefore);
    return 1;
  }
};

void registerAll(PhaseLog& log) {
  // Phases 0, 25, 31 and 50, each before (1) then after (0); every registration must return 1.
  for (int phase : {0, 25, 31, 50})
    for (int before : {1, 0})
      EXPECT_EQ(XPLMRegisterDrawCallback(PhaseLog::callback, phase, before, &log), 1);
}

void unregisterAll(PhaseLog& log) {
  for (int phase : {0, 25, 31, 50})
    for (int before : {1, 0})
      EXPECT_EQ(XPLMUnregisterDrawCallback(PhaseLog::callback, phase, before, &log), 1);
}

class ModernRendererTest : public SimTest {};
class LegacyRendererTest : public SimTest {
  // Only the renderer differs from the default options.
  void adjust(SimulatorOptions& options) override { options.renderer = Renderer::Legacy; }
};

using Calls = std::vector<std::pair<int, int>>;

TEST_F(ModernRendererTest, CallsOnlyTheModern3DPhaseThenTheWindowPhase) {
  PhaseLog log;
  registerAll(log);
  sim().runFrames(1);
  // Of the eight registrations, the modern renderer calls only phases 31 and 50, before then
  // after.
  EXPECT_EQ(log.calls, (Calls{{31, 1}, {31, 0}, {50, 1}, {50, 0}}));
  unregisterAll(log);
}

TEST_F(LegacyRendererTest, CallsFirstSceneAirplanesAndModern3DInOrder) {
  PhaseLog log;
  registerAll(log);
  sim().runFrames(2);
  // The legacy renderer adds phases 0 and 25 ahead of 31 and repeats the same eight calls every
  // frame.
  const Calls oneFrame{{0, 1}, {0, 0}, {25, 1}, {25, 0}, {31, 1}, {31, 0}, {50, 1}, {50, 0}};
  Calls twoFrames = oneFrame;
  twoFrames.insert(twoFrames.end(), oneFrame.begin(), oneFrame.end());
  EXPECT_EQ(log.calls, twoFrames);
  unregisterAll(log);
}

TEST_F(ModernRendererTest, RegistrationTuplesAreExact) {
  // A registration is the whole tuple of callback, phase, before flag and refcon. Two refcons on
  // one phase are two registrations, each called once per frame. An unregister with a different
  // before flag matches nothing and returns 0. That failed unregister is the only misuse entry;
  // the refused phase 77 logs none.
  PhaseLog a, b;
  EXPECT_EQ(XPLMRegisterDrawCallback(PhaseLog::callback, 31, 0, &a), 1);
  EXPECT_EQ(XPLMRegisterDrawCallback(PhaseLog::callback, 31, 0, &b), 1);
  EXPECT_EQ(XPLMRegisterDrawCallback(PhaseLog::callback, 77, 0, &a), 0);  // no such phase
  sim().runFrames(1);
  EXPECT_EQ(a.calls.size(), 1u);
  EXPECT_EQ(b.calls.size(), 1u);
  EXPECT_EQ(XPLMUnregisterDrawCallback(PhaseLog::callback, 31, 1, &a), 0);  // before/after differ
  EXPECT_EQ(XPLMUnregisterDrawCallback(PhaseLog::callback, 31, 0, &a), 1);
  EXPECT_EQ(XPLMUnregisterDrawCallback(PhaseLog::callback, 31, 0, &b), 1);
  EXPECT_THAT(takeMisuse(), ElementsAre(HasSubstr("XPLMUnregisterDrawCallback: no draw callback")));
}

// Text, boxes, graphics state and GL primitives land in the frame's record in order.
int drawSomething(XPLMDrawingPhase, int, void*) {
  float yellow[3] = {1.0f, 1.0f, 0.3f};
  int wrap = 200;
  XPLMDrawTranslucentDarkBox(10, 100, 210, 20);
  XPLMDrawString(yellow, 15, 80, "hello", &wrap, xplmFont_Basic);
  XPLMSetGraphicsState(0, 0, 1, 0, 1, 0, 0);
  glColor4f(0.1f, 0.1f, 0.1f, 0.5f);
  glBegin(GL_QUADS);
  glVertex2f(210, 20);
  glVertex2f(10, 20);
  glVertex2f(10, 100);
  glVertex2f(210, 100);
  glEnd();
  return 1;
}

TEST_F(ModernRendererTest, DrawingIsRecordedPerFrameInOrder) {
  XPLMRegisterDrawCallback(drawSomething, 31, 0, nullptr);
  sim().runFrames(1);
  const DrawnFrame& frame = sim().lastFrame();
  // Four ops: box, text, graphics state and one quad. glColor4f makes no op of its own; its alpha
  // shows up on the vertices.
  ASSERT_EQ(frame.ops.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<DarkBoxOp>(frame.ops[0]));
  // findText matches part of a string, so "hell" finds "hello".
  const auto text = frame.findText("hell");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->x, 15);
  EXPECT_EQ(text->y, 80);
  EXPECT_EQ(text->rgb[2], 0.3f);
  EXPECT_EQ(text->wrapWidth, 200);
  const auto quads = frame.all<PrimitiveOp>();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].mode, GL_QUADS);
  ASSERT_EQ(quads[0].vertices.size(), 4u);
  EXPECT_EQ(quads[0].vertices[2].rgba[3], 0.5f);
  XPLMUnregisterDrawCallback(drawSomething, 31, 0, nullptr);
  // After unregistering, the next frame's record is empty, so ops belong to a single frame.
  sim().runFrames(1);
  EXPECT_TRUE(sim().lastFrame().ops.empty());
}

int misuseGl(XPLMDrawingPhase, int, void*) {
  // Makes three faults in the order the misuse list expects: glEnd with no open glBegin, a second
  // glBegin while one is open, and a primitive still open when the callback returns.
  glEnd();
  glBegin(GL_LINES);
  glBegin(GL_LINES);
  glVertex2f(0, 0);
  return 1;  // and no glEnd
}

TEST_F(ModernRendererTest, UnbalancedGlAndDrawingOutsideADrawPassAreMisuse) {
  XPLMRegisterDrawCallback(misuseGl, 31, 0, nullptr);
  sim().runFrames(1);
  XPLMUnregisterDrawCallback(misuseGl, 31, 0, nullptr);
  float white[3] = {1, 1, 1};
  XPLMDrawString(white, 0, 0, "outside", nullptr, 0);
  EXPECT_THAT(
      takeMisuse(),
      ElementsAre(HasSubstr("glEnd without glBegin"), HasSubstr("glBegin inside glBegin"),
                  HasSubstr("glBegin without glEnd"), HasSubstr("outside a draw callback")));
}

TEST_F(ModernRendererTest, ACallbackThatDrawsNothingCallAfterCallIsMisuseOnce) {
  // silent draws nothing while drawSomething draws on the same phase, yet silent is still
  // reported, so the count is kept per callback. One frame short of the limit gives no entry, and
  // running twice the limit more reports it once, not once per later call.
  PhaseLog silent;
  XPLMRegisterDrawCallback(PhaseLog::callback, 31, 0, &silent);
  XPLMRegisterDrawCallback(drawSomething, 31, 0, nullptr);
  sim().runFrames(DrawCallbacks::kSilentCallsTolerated - 1);
  EXPECT_TRUE(sim().misuse().empty());
  sim().runFrames(DrawCallbacks::kSilentCallsTolerated * 2);
  EXPECT_THAT(takeMisuse(), ElementsAre(HasSubstr("drew nothing in 100 calls in a row")));
  XPLMUnregisterDrawCallback(PhaseLog::callback, 31, 0, &silent);
  XPLMUnregisterDrawCallback(drawSomething, 31, 0, nullptr);
}

struct GraphicsState {
  int fog, lighting;
};
// Shared by both draw functions, which read fog and lighting from it; each case sets it before its
// frame runs.
GraphicsState requestedState;
void setRequestedState() {
  // Arguments in XPLMSetGraphicsState order: fog, texture units, lighting, alpha testing, alpha
  // blending, depth testing, depth writing. Only fog and lighting vary here.
  XPLMSetGraphicsState(requestedState.fog, 0, requestedState.lighting, 0, 1, 0, 0);
}
int drawWithRequestedState(XPLMDrawingPhase, int, void*) {
  setRequestedState();
  return 1;
}
void drawWindowWithRequestedState(XPLMWindowID, void*) { setRequestedState(); }
void ignoreKey(XPLMWindowID, char, XPLMKeyFlags, char, void*, int) {}
int ignoreMouse(XPLMWindowID, int, int, XPLMMouseStatus, void*) { return 1; }

// Fog and lighting belong to the 3-D scene; in 2-D drawing they are misuse.
TEST_F(ModernRendererTest, FogOrLightingOnIn2DDrawingIsMisuse) {
  // phase -1 draws through a window's draw function instead of a draw callback; misuse says
  // whether exactly one entry is expected from the frame.
  struct Case {
    const char* where;
    int phase;  // -1: a window's draw function
    GraphicsState state;
    bool misuse;
  } cases[] = {
      {"3-D phase, lighting", 31, {0, 1}, false}, {"window phase, all off", 50, {0, 0}, false},
      {"window phase, fog", 50, {1, 0}, true},    {"window phase, lighting", 50, {0, 1}, true},
      {"window, lighting", -1, {0, 1}, true},
  };
  for (const Case& c : cases) {
    requestedState = c.state;
    XPLMWindowID window = nullptr;
    if (c.phase < 0) {
      // left 0, top 100, right 100, bottom 0, visible.
      window = XPLMCreateWindow(0, 100, 100, 0, 1, drawWindowWithRequestedState, ignoreKey,
                                ignoreMouse, nullptr);
    } else {
      XPLMRegisterDrawCallback(drawWithRequestedState, c.phase, 0, nullptr);
    }
    sim().runFrames(1);
    // The loop relies on takeMisuse emptying the list, so each case counts only its own frame's
    // entries.
    EXPECT_EQ(takeMisuse().size(), c.misuse ? 1u : 0u) << c.where;
    if (window) {
      XPLMDestroyWindow(window);
    } else {
      XPLMUnregisterDrawCallback(drawWithRequestedState, c.phase, 0, nullptr);
    }
  }
}

}  // namespace
}  // namespace simhost::testing
