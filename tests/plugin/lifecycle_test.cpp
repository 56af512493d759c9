// The module's life in the simulator: what start builds and stop removes, where the windows
// go, the menu, and what enable and disable do with the multiplayer aircraft.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>

#include "connected_pilot.h"
#include "wire/preferences_file.h"

namespace skyweave::testing {
namespace {

TEST(Lifecycle, StartRegistersTheScheduleAndStopLeavesNothingBehind) {
  Pilot pilot;
  simhost::Simulator& sim = pilot.sim();
  EXPECT_EQ(sim.plugin()->info().name, "Skyweave");
  EXPECT_EQ(sim.plugin()->info().description,
            "A plugin that provides for high-res network play. (Alpha releases)");

  // The frame's work (position report, co-pilot view) on every frame after the flight model,
  // then the six flight loops in their order, each due after its first interval.
  const auto& loops = sim.flightLoops().registrations();
  ASSERT_EQ(loops.size(), 7u);
  EXPECT_NE(loops[0].created, nullptr);
  EXPECT_EQ(loops[0].phase, xplm_FlightLoop_Phase_AfterFlightModel);
  EXPECT_EQ(loops[0].wait, simhost::FlightLoops::Registration::Wait::Loops);
  const double firstIntervals[] = {0.03, 10.0, 1.0, 1.0, 0.1, 0.25};
  for (std::size_t i = 1; i < loops.size(); ++i) {
    EXPECT_EQ(loops[i].created, nullptr) << "flight loop " << i;
    EXPECT_NEAR(loops[i].dueSeconds, firstIntervals[i - 1], 1e-6) << "flight loop " << i;
  }
  // Nothing in the drawing phases: the plug-in draws only its windows.
  EXPECT_TRUE(sim.drawCallbacks().describe().empty());

  sim.runFor(2.0);
  const std::vector<std::string> leftovers = pilot.unload();
  EXPECT_TRUE(leftovers.empty()) << leftovers.front();
  EXPECT_TRUE(sim.misuse().empty()) << sim.misuse().entries().front();
}

// Whichever drawing phases the renderer calls, the co-pilot's view is mirrored on the frame the
// view changes.
TEST(Lifecycle, CoPilotViewActsOnTheFrameOfAViewChangeUnderBothRenderers) {
  for (simhost::Renderer renderer : {simhost::Renderer::Modern, simhost::Renderer::Legacy}) {
    PilotSetup setup;
    setup.preferences = crewedPreferences(1);
    setup.simulator.renderer = renderer;
    Pilot pilot(setup);
    simhost::DataRefs& data = pilot.sim().data();
    pilot.sim().runFrames(2);
    data.set("sim/graphics/view/pilots_head_x", -0.4);
    pilot.sim().runFrames(1);
    EXPECT_FLOAT_EQ(data.get("sim/graphics/view/pilots_head_x"), -0.4f) << "no change: left alone";
    data.set("sim/graphics/view/view_type", 1017);
    pilot.sim().runFrames(1);
    EXPECT_FLOAT_EQ(data.get("sim/graphics/view/pilots_head_x"), 0.4f)
        << (renderer == simhost::Renderer::Legacy ? "legacy" : "modern");
  }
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
  EXPECT_TRUE(pilot.unload().empty());
}

// With another traffic plug-in installed the multiplayer aircraft are its while it holds them:
// the plug-in says so and leaves them alone, and takes them once they are free (models that came
// meanwhile included). Asked for them, it keeps them while its session shows people flying, and
// hands them over once the user disconnects, or at once when no session is open.
TEST(Lifecycle, AnotherTrafficPluginsAircraftAreLeftAloneAndHandedBack) {
  PilotSetup setup;
  setup.simulator.otherPluginHoldsPlanes = true;
  ConnectedPilot link({}, setup);
  simhost::Simulator& sim = link.sim();
  simhost::Planes& planes = sim.planes();
  link.pilot.chooseMenu("Toggle Plane List");
  const std::filesystem::path model = link.pilot.folder() / "Aircraft/Jets/Lear/Lear.acf";
  std::filesystem::create_directories(model.parent_path());
  std::ofstream(model) << "model";
  const std::string position =
      positionRecord(3, positionFields({47.52, -122.21, 900}, sim.localFrame().plane()));
  auto planeListSaysHeldElsewhere = [&] {
    sim.runFrames(1);
    return link.pilot.drawnTexts().at(1) == "Planes held by another plug-in";
  };
  auto slot3Written = [&] {
    const std::uint64_t before = sim.data().at("sim/multiplayer/position/plane3_x").pluginWrites;
    link.deliverDatagram(position);
    return sim.data().at("sim/multiplayer/position/plane3_x").pluginWrites > before;
  };

  EXPECT_FALSE(planes.acquired());
  EXPECT_TRUE(planeListSaysHeldElsewhere());
  EXPECT_FALSE(slot3Written());
  link.deliverStream("5|p|Aircraft/Jets/Lear/Lear.acf\n");
  EXPECT_EQ(planes.model(5), "");

  sim.otherPluginReleasesPlanes();
  EXPECT_TRUE(planes.acquired());
  EXPECT_EQ(planes.activeCount(), 20);
  EXPECT_TRUE(planes.aiDisabled(19));
  EXPECT_EQ(planes.model(5), std::filesystem::path(model).make_preferred().string());
  EXPECT_FALSE(planeListSaysHeldElsewhere());
  EXPECT_TRUE(slot3Written());

  sim.otherPluginAsksForPlanes();
  EXPECT_TRUE(planes.acquired()) << "kept during the session";
  EXPECT_TRUE(slot3Written());
  link.pilot.chooseMenu("Control & Settings");
  sim.clickWidget(link.pilot.widget("Disconnect"));
  EXPECT_EQ(planes.holder(), simhost::Planes::Holder::OtherPlugIn) << "handed over after it";
  EXPECT_TRUE(planeListSaysHeldElsewhere());

  // Not taken back by itself when they are free again: only connecting asks again.
  sim.otherPluginReleasesPlanes();
  EXPECT_FALSE(planes.acquired());
  sim.clickWidget(link.pilot.widget("Connect"));
  ASSERT_TRUE(link.server.acceptPending());
  EXPECT_TRUE(planes.acquired());
  sim.clickWidget(link.pilot.widget("Disconnect"));
  sim.otherPluginAsksForPlanes();
  EXPECT_EQ(planes.holder(), simhost::Planes::Holder::OtherPlugIn) << "no session: at once";

  EXPECT_TRUE(link.pilot.unload().empty());
}

#ifndef _WIN32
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

#endif

}  // namespace
}  // namespace skyweave::testing
