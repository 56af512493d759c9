// The module's life in the simulator: what start builds and stop removes, where the windows
// go, the menu, and what enable and disable do with the multiplayer aircraft.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "pilot.h"
#include "prefs/preferences.h"

namespace skyweave::testing {
namespace {

std::vector<int> drawPhases(const std::vector<std::string>& registrations) {
  static const std::regex phase(R"(draw callback .* \(phase (\d+), after)");
  std::vector<int> phases;
  std::smatch match;
  for (const std::string& line : registrations) {
    if (std::regex_search(line, match, phase)) {
      phases.push_back(std::stoi(match[1]));
    }
  }
  return phases;
}

TEST(Lifecycle, StartRegistersTheScheduleAndStopLeavesNothingBehind) {
  Pilot pilot;
  simhost::Simulator& sim = pilot.sim();
  EXPECT_EQ(sim.plugin()->info().name, "Skyweave");
  EXPECT_EQ(sim.plugin()->info().description,
            "A plugin that provides for high-res network play. (Alpha releases)");

  // The six flight loops in their order, each due after its first interval.
  const auto& loops = sim.flightLoops().registrations();
  ASSERT_EQ(loops.size(), 6u);
  const double firstIntervals[] = {0.03, 10.0, 1.0, 1.0, 0.1, 0.25};
  for (std::size_t i = 0; i < loops.size(); ++i) {
    EXPECT_NEAR(loops[i].dueSeconds, firstIntervals[i], 1e-6) << "flight loop " << i;
  }
  // The position report (airplanes phase) before the co-pilot view (first scene), each also
  // in the modern 3-D phase that today's renderer calls.
  EXPECT_EQ(drawPhases(sim.registrations()), (std::vector<int>{25, 31, 0, 31}));

  sim.runFor(2.0);
  const std::vector<std::string> leftovers = pilot.unload();
  EXPECT_TRUE(leftovers.empty()) << leftovers.front();
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().entries().front();
}

TEST(Lifecycle, WindowsArePlacedFromTheScreenSizeAndStartHidden) {
  struct Case {
    int width, height;
    std::array<int, 4> planeWindow, chatWindow;  // left, top, right, bottom
  };
  const Case cases[] = {
      {1024, 768, {734, 408, 1004, 88}, {504, 748, 1004, 428}},
      // Too small for the layout: the coordinates are used as computed.
      {400, 300, {110, -60, 380, -380}, {-120, 280, 380, -40}},
  };
  for (const Case& c : cases) {
    PilotSetup setup;
    setup.simulator.screenWidth = c.width;
    setup.simulator.screenHeight = c.height;
    Pilot pilot(setup);
    const auto windows = pilot.sim().windows().zOrder();
    ASSERT_EQ(windows.size(), 2u);
    const std::array<int, 4>* expected[] = {&c.planeWindow, &c.chatWindow};
    for (std::size_t i = 0; i < 2; ++i) {
      const simhost::Window* window = pilot.sim().windows().find(windows[i]);
      EXPECT_EQ((std::array<int, 4>{window->left, window->top, window->right, window->bottom}),
                *expected[i])
          << c.width << "x" << c.height << " window " << i;
      EXPECT_FALSE(window->visible);
    }
  }
}

TEST(Lifecycle, MenuHangsUnderPluginsWithItsTwoItems) {
  Pilot pilot;
  simhost::MenuSystem& menus = pilot.sim().menus();
  const simhost::Menu* plugins = menus.find(menus.pluginsMenu());
  ASSERT_EQ(plugins->items.size(), 1u);
  EXPECT_EQ(plugins->items[0].label, "Skyweave");
  const simhost::Menu* submenu = menus.find(plugins->items[0].submenu);
  ASSERT_NE(submenu, nullptr);
  EXPECT_EQ(submenu->title, "Plane Window");
  ASSERT_EQ(submenu->items.size(), 2u);
  EXPECT_EQ(submenu->items[0].label, "Control & Settings");
  EXPECT_STREQ(static_cast<const char*>(submenu->items[0].itemRef), "1");
  EXPECT_EQ(submenu->items[1].label, "Toggle Plane List");
  EXPECT_STREQ(static_cast<const char*>(submenu->items[1].itemRef), "2");

  pilot.unload();
  EXPECT_TRUE(menus.find(menus.pluginsMenu())->items.empty());
}

TEST(Lifecycle, EnableTakesTheMultiplayerAircraftAndDisableGivesThemBack) {
  Pilot pilot;
  simhost::Planes& planes = pilot.sim().planes();
  EXPECT_TRUE(planes.acquired());
  EXPECT_EQ(planes.activeCount(), 20);
  for (int plane = 1; plane < 20; ++plane) {
    EXPECT_TRUE(planes.aiDisabled(plane)) << plane;
  }
  pilot.sim().plugin()->disable();
  EXPECT_FALSE(planes.acquired());
  EXPECT_EQ(planes.activeCount(), 1);  // 0 asked for; the user's aircraft always remains
  pilot.sim().plugin()->enable();
  EXPECT_TRUE(planes.acquired());
}

// A FIFO where the settings file or the view-only marker should be never holds the start-up
// (an open for reading would wait for a writer), and the settings dialog does not replace it.
TEST(Lifecycle, AFifoInPlaceOfTheSettingsOrTheMarkerHoldsNothing) {
  PilotSetup setup;
  setup.load = false;
  Pilot pilot(setup);
  ASSERT_EQ(mkfifo(pilot.preferencesFile().c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((pilot.folder() / kViewOnlyMarker).c_str(), 0600), 0);
  pilot.load();
  pilot.chooseMenu("Toggle Plane List");
  pilot.chooseMenu("Control & Settings");
  pilot.sim().clickWidget(pilot.widget("Apply"));
  pilot.sim().runFrames(1);
  EXPECT_EQ(pilot.drawnTexts().at(0).substr(0, 19), "Settings Not Saved ");
  EXPECT_TRUE(std::filesystem::is_fifo(pilot.preferencesFile()));
}

}  // namespace
}  // namespace skyweave::testing
