#include <gmock/gmock.h>

#include "sim_fixture.h"
#include "simhost/keys.h"

namespace simhost::testing {
namespace {

using ::testing::ElementsAre;

// Everything the input callbacks saw, in order, as short strings.
std::vector<std::string> events;

// Formats a key event as "name code flags"; for example, 'a' with the down flag becomes "before 97
// 8".
std::string keyText(const char* who, char key, XPLMKeyFlags flags) {
  return std::string(who) + " " + std::to_string(static_cast<int>(key)) + " " +
         std::to_string(flags);
}

struct SnifferSetup {
  const char* name;
  int result;
};

// The refcon must point to a SnifferSetup that outlives the registration. The returned result
// decides the route: 1 passes the key on and 0 consumes it, as the case table shows.
int sniffer(char key, XPLMKeyFlags flags, char, void* refcon) {
  auto* stroke = static_cast<SnifferSetup*>(refcon);
  events.push_back(keyText(stroke->name, key, flags));
  return stroke->result;
}

void windowKey(XPLMWindowID window, char key, XPLMKeyFlags flags, char, void* refcon,
               int losingFocus) {
  const std::string name = static_cast<const char*>(refcon);
  // On focus loss the window argument is the window gaining focus, or null, so the text records
  // who took the focus.
  if (losingFocus) {
    char text[64];
    std::snprintf(text, sizeof text, "%s loses focus to %p", name.c_str(), window);
    events.push_back(text);
  } else {
    events.push_back(keyText(name.c_str(), key, flags));
  }
}

int windowMouse(XPLMWindowID, int x, int y, XPLMMouseStatus status, void* refcon) {
  const std::string name = static_cast<const char*>(refcon);
  events.push_back(name + " mouse " + std::to_string(status) + " " + std::to_string(x) + "," +
                   std::to_string(y));
  // Returning 0 for the window named "pass-through" declines the press, so it goes on to the next
  // window beneath; every other window takes it.
  return name != "pass-through";
}

void draw(XPLMWindowID, void*) {}

class InputTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // The base SetUp runs first, then events is cleared so nothing left by an earlier test is
    // counted.
    events.clear();
  }
  XPLMWindowID window(const char* name, int left, int top, int right, int bottom) {
    // Windows are created visible, with the name doubling as the refcon read back by the key and
    // mouse callbacks.
    return XPLMCreateWindow(left, top, right, bottom, 1, draw, windowKey, windowMouse,
                            const_cast<char*>(name));
  }
};

TEST_F(InputTest, KeyRouteDependsOnSniffersAndFocus) {
  struct Case {
    const char* what;
    int beforeResult, afterResult;
    bool focused;
    KeyTaker taker;
    std::vector<std::string> seen;
  } cases[] = {
      {"nobody takes it", 1, 1, false, KeyTaker::Simulator, {"before 97 8", "after 97 8"}},
      {"before-windows sniffer consumes",
       0,
       1,
       true,
       KeyTaker::SnifferBeforeWindows,
       {"before 97 8"}},
      {"focused window takes every key",
       1,
       1,
       true,
       KeyTaker::FocusedWindow,
       {"before 97 8", "chat 97 8"}},
      {"after-windows sniffer consumes",
       1,
       0,
       false,
       KeyTaker::SnifferAfterWindows,
       {"before 97 8", "after 97 8"}},
  };
  for (const auto& c : cases) {
    events.clear();
    // The setups live on the loop's stack, so both sniffers are unregistered before each iteration
    // ends; a later key would otherwise reach a dangling refcon.
    SnifferSetup before{"before", c.beforeResult}, after{"after", c.afterResult};
    XPLMRegisterKeySniffer(sniffer, 1, &before);
    XPLMRegisterKeySniffer(sniffer, 0, &after);
    XPLMWindowID chat = window("chat", 0, 100, 100, 0);
    if (c.focused) XPLMTakeKeyboardFocus(chat);
    // The key is 'a', flags are down only, and the virtual key is 'A'. routeKey reports which
    // stage took it, while events shows which callbacks saw it.
    EXPECT_EQ(sim().windows().routeKey({'a', xplm_DownFlag, 'A'}), c.taker) << c.what;
    EXPECT_EQ(events, c.seen) << c.what;
    XPLMDestroyWindow(chat);
    XPLMUnregisterKeySniffer(sniffer, 1, &before);
    XPLMUnregisterKeySniffer(sniffer, 0, &after);
  }
}

TEST_F(InputTest, PressSendsDownRepeatsUpWithModifiers) {
  SnifferSetup spy{"spy", 1};
  XPLMRegisterKeySniffer(sniffer, 0, &spy);
  // The count of 2 gives two repeats between the down and the up. TAB is code 9 and shift is flag
  // 1, so the stroke reads down+shift 9, two repeats carrying only shift 1, then up+shift 17.
  const KeyStroke tab = parseKey("shift+TAB");
  sim().pressKey(tab.key, tab.modifiers, tab.virtualKey, 2);
  EXPECT_THAT(events, ElementsAre("spy 9 9", "spy 9 1", "spy 9 1", "spy 9 17"));
  // The after-windows spy returns 1 for every event, so all four reach the simulator's own key
  // list.
  EXPECT_EQ(sim().windows().simulatorKeys().size(), 4u);
  XPLMUnregisterKeySniffer(sniffer, 0, &spy);
}

TEST_F(InputTest, FocusMoveTellsThePreviousHolder) {
  XPLMWindowID chat = window("chat", 0, 100, 100, 0);
  XPLMWindowID list = window("list", 200, 100, 300, 0);
  XPLMTakeKeyboardFocus(chat);
  // Taking focus a window already holds produces no losing-focus call, which the two-entry
  // expectation below relies on.
  XPLMTakeKeyboardFocus(chat);  // no change, no call
  XPLMTakeKeyboardFocus(list);
  XPLMTakeKeyboardFocus(nullptr);
  char first[64], second[64];
  std::snprintf(first, sizeof first, "chat loses focus to %p", list);
  // The null pointer is cast so that %p formats it exactly as windowKey does when focus is
  // dropped.
  std::snprintf(second, sizeof second, "list loses focus to %p", static_cast<void*>(nullptr));
  EXPECT_THAT(events, ElementsAre(first, second));
  // A destroyed window loses the focus silently.
  XPLMTakeKeyboardFocus(chat);
  events.clear();
  // Destroying the focus holder clears the focus without calling its key callback.
  XPLMDestroyWindow(chat);
  EXPECT_EQ(sim().windows().focus(), nullptr);
  EXPECT_TRUE(events.empty());
  XPLMDestroyWindow(list);
}

TEST_F(InputTest, MousePressGoesToTheTopmostTakerAndTheDragFollowsIt) {
  XPLMWindowID bottom = window("bottom", 0, 100, 100, 0);
  XPLMWindowID top = window("pass-through", 50, 100, 150, 0);
  // The hidden window is created last and covers the press point, so it would be topmost if
  // visible; hiding it checks that invisible windows are skipped.
  XPLMWindowID hidden = window("hidden", 0, 100, 200, 0);
  XPLMSetWindowIsVisible(hidden, 0);
  // The press hits the pass-through window first; it declines, and the press goes on to the bottom
  // window, which takes it.
  EXPECT_TRUE(sim().mouseDown(60, 50));  // the top window passes it on to the one beneath
  sim().mouseDrag(500, 500);             // outside every window: still the presser's
  sim().mouseUp(510, 505);
  // With no button held, a drag is sent to no window and adds no event.
  sim().mouseDrag(60, 50);              // no press: nobody
  EXPECT_FALSE(sim().click(400, 400));  // no window there
  EXPECT_THAT(events, ElementsAre("pass-through mouse 1 60,50", "bottom mouse 1 60,50",
                                  "bottom mouse 2 500,500", "bottom mouse 3 510,505"));
  // zOrder lists windows back to front, so its last element is the frontmost; the press moved the
  // bottom window there.
  EXPECT_EQ(sim().windows().zOrder().back(), bottom);  // a press brings the window to the front
  for (XPLMWindowID w : {bottom, top, hidden}) XPLMDestroyWindow(w);
}

TEST_F(InputTest, WindowsDrawBackToFrontWhileVisible) {
  // The vector is static because a lambda with no captures is needed to convert to the plain
  // function pointer XPLMCreateWindow takes.
  static std::vector<std::string> drawn;
  drawn.clear();
  auto drawName = [](XPLMWindowID, void* refcon) {
    drawn.push_back(static_cast<const char*>(refcon));
  };
  XPLMWindowID a =
      XPLMCreateWindow(0, 10, 10, 0, 1, drawName, nullptr, nullptr, const_cast<char*>("a"));
  XPLMWindowID b =
      XPLMCreateWindow(0, 10, 10, 0, 0, drawName, nullptr, nullptr, const_cast<char*>("b"));
  XPLMWindowID c =
      XPLMCreateWindow(0, 10, 10, 0, 1, drawName, nullptr, nullptr, const_cast<char*>("c"));
  // In the first frame b was created hidden, so only a and c draw. Once b is shown, the second
  // frame draws all three in creation order, back to front.
  sim().runFrames(1);
  XPLMSetWindowIsVisible(b, 1);
  sim().runFrames(1);
  EXPECT_THAT(drawn, ElementsAre("a", "c", "a", "b", "c"));
  int left = 0, top = 0, right = 0, bottom = 0;
  XPLMSetWindowGeometry(b, 5, 50, 45, 10);
  XPLMGetWindowGeometry(b, &left, &top, &right, &bottom);
  EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({5, 50, 45, 10}));
  for (XPLMWindowID w : {a, b, c}) XPLMDestroyWindow(w);
  // The handle was already destroyed, so this call must be recorded as exactly one misuse rather
  // than acted on.
  XPLMSetWindowIsVisible(a, 1);
  EXPECT_EQ(takeMisuse().size(), 1u);  // a destroyed handle
}

}  // namespace
}  // namespace simhost::testing
