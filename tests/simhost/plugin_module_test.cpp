#include <gmock/gmock.h>

#include <fstream>

#include "sim_fixture.h"

namespace simhost::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class PluginModuleTest : public SimTest {
 protected:
  // Creates an empty file in the simulator's folder. The probe checks only whether its marker
  // files exist, not what they contain.
  void touch(const char* name) { std::ofstream(folder_ / name).flush(); }
};

// The working folder is not the simulator's, as it need not be in the real one: the plug-in
// finds the simulator's with XPLMGetSystemPath.
TEST_F(PluginModuleTest, LoadsAFreshCopyIntoThePilotFolderAndRunsItInAnotherWorkingFolder) {
  const auto before = std::filesystem::current_path();
  // The module is copied as Skyweave.xpl into the pilot folder's plugin path before it is loaded,
  // and the probe names itself in XPluginStart.
  const PluginInfo& info = sim().loadPlugin(SIMHOST_PROBE_MODULE).info();
  EXPECT_EQ(info.name, "Probe");
  EXPECT_EQ(info.signature, "org.skyweave.probe");
  EXPECT_TRUE(sim().plugin()->enabled());
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Resources/plugins/Skyweave/lin_x64/Skyweave.xpl"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "probe-started.txt"));
  // The working folder is the same after loading as before, and it is not the simulator's folder.
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_NE(std::filesystem::current_path(), std::filesystem::canonical(folder_.path()));
  EXPECT_TRUE(sim().planes().acquired());
  // Enabling makes the probe acquire the aircraft and set the count to 20.
  EXPECT_EQ(sim().planes().activeCount(), 20);

  sim().runFrames(3);
  // The probe's flight loop runs once per frame, so three frames show a count of 3 in its window
  // text.
  EXPECT_TRUE(sim().lastFrame().findText("Probe loops: 3"));
  sim().chooseMenu({"Probe", "Say Hello"});
  sim().runFrames(1);
  EXPECT_TRUE(sim().lastFrame().findText("Hello from the menu"));

  // With no leak marker the probe undoes every registration, so nothing is left over. The aircraft
  // are free again after its disable step.
  EXPECT_THAT(sim().unloadPlugin(), ElementsAre());
  EXPECT_FALSE(sim().planes().acquired());
}

TEST_F(PluginModuleTest, LeftoversAreReportedAndDropped) {
  touch("leak.txt");
  sim().loadPlugin(SIMHOST_PROBE_MODULE);
  const auto leftovers = sim().unloadPlugin();
  // With the marker, XPluginStop leaves three registrations: the flight loop, the window and the
  // Plugins menu item. The draw callback, sniffer and submenu are still removed.
  EXPECT_THAT(leftovers, ElementsAre(StartsWith("flight loop"), StartsWith("window"),
                                     "Plugins menu item \"Probe\""));
  EXPECT_TRUE(sim().registrations().empty());  // nothing may call into the closed module
  // Frames run after the leftovers were dropped must not call into the unloaded module.
  sim().runFrames(2);
}

TEST_F(PluginModuleTest, LoadErrorsAreClear) {
  touch("refuse.txt");
  try {
    sim().loadPlugin(SIMHOST_PROBE_MODULE);
    FAIL() << "loaded";
  } catch (const LoadError& error) {
    // The refusal comes from XPluginStart returning 0, and afterwards no plug-in is installed.
    EXPECT_THAT(error.what(), HasSubstr("refused to start"));
  }
  EXPECT_EQ(sim().plugin(), nullptr);

  const auto notAModule = folder_ / "empty.xpl";
  std::ofstream(notAModule) << "not an ELF file";
  try {
    sim().loadPlugin(notAModule);
    FAIL() << "loaded";
  } catch (const LoadError& error) {
    EXPECT_THAT(error.what(), HasSubstr("cannot load"));
    // The error names the copy, Skyweave.xpl, rather than the file given, because the copy is what
    // failed to load.
    EXPECT_THAT(error.what(), HasSubstr("Skyweave.xpl"));
  }
  EXPECT_THROW(sim().loadPlugin(folder_ / "missing.xpl"), LoadError);
}

TEST_F(PluginModuleTest, DisableReleasesWhatThePlugInDidNotAndEnableRunsAgain) {
  PluginModule& plugin = sim().loadPlugin(SIMHOST_PROBE_MODULE);
  // The probe's disable step gives back the aircraft, and enabling again takes them back.
  plugin.disable();
  EXPECT_FALSE(plugin.enabled());
  EXPECT_FALSE(sim().planes().acquired());
  plugin.enable();
  EXPECT_TRUE(sim().planes().acquired());
  EXPECT_THAT(sim().unloadPlugin(), ElementsAre());
}

// The simulator tells the plug-in of a scenery shift, and passes on another plug-in's request
// for the multiplayer aircraft, which the other takes once the probe releases them.
TEST_F(PluginModuleTest, MessagesTellOfShiftsAndRequestsForTheAircraft) {
  sim().loadPlugin(SIMHOST_PROBE_MODULE);
  sim().shiftScenery();
  sim().runFrames(1);
  // The probe shows the last message it received. This is the one the simulator sends for the
  // scenery shift.
  EXPECT_TRUE(sim().lastFrame().findText("Message 104 from 0"));
  sim().otherPluginAsksForPlanes();
  sim().runFrames(1);
  EXPECT_TRUE(sim().lastFrame().findText("Message 111 from 2"));
  // The probe answers the other plug-in's request by setting the count to 1 and releasing. The
  // other plug-in then holds the aircraft at that count.
  EXPECT_EQ(sim().planes().holder(), Planes::Holder::OtherPlugIn);
  EXPECT_EQ(sim().planes().activeCount(), 1);
  EXPECT_THAT(sim().unloadPlugin(), ElementsAre());
}

TEST_F(PluginModuleTest, ScreenshotOfTheProbeIsAPng) {
  sim().loadPlugin(SIMHOST_PROBE_MODULE);
  // Placing multiplayer aircraft 4 gives the screenshot something to draw besides the window and
  // the dialog.
  sim().data().set("sim/multiplayer/position/plane4_x", 1500.0);
  sim().data().set("sim/multiplayer/position/plane4_z", -800.0);
  sim().runFrames(2);
  const auto file = folder_ / "probe.png";
  sim().screenshot(file);
  std::ifstream in(file, std::ios::binary);
  char magic[8] = {};
  in.read(magic, 8);
  // Bytes 1 to 3 of a PNG signature read "PNG"; byte 0 is not text, so it is skipped.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  EXPECT_GT(std::filesystem::file_size(file),
            10000u);  // a backdrop, text, widgets: not a blank image
  // Writing into a folder that does not exist must throw, not fail silently.
  EXPECT_THROW(sim().screenshot(folder_ / "no/such/folder/x.png"), std::runtime_error);
  sim().unloadPlugin();
}

TEST(SimulatorTest, OnlyOneSimulatorAtATime) {
  TemporaryFolder folder;
  SimulatorOptions options;
  options.folder = folder.path();
  {
    Simulator first(options);
    // A second simulator cannot be built while the first exists, and current() still points at the
    // first one.
    EXPECT_THROW(Simulator second(options), std::logic_error);
    EXPECT_EQ(Simulator::current(), &first);
    EXPECT_TRUE(std::filesystem::exists(options.folder / "Aircraft/Trainer/Trainer.acf"));
    char fileName[256], path[512];
    // Model 0 is the user's aircraft. It is reported as the bare file name and the absolute path
    // of the trainer that the simulator creates in its folder.
    XPLMGetNthAircraftModel(0, fileName, path);
    EXPECT_STREQ(fileName, "Trainer.acf");
    EXPECT_EQ(
        std::string(path),
        (std::filesystem::absolute(options.folder) / "Aircraft/Trainer/Trainer.acf").string());
  }
  EXPECT_EQ(Simulator::current(), nullptr);
  std::filesystem::remove_all(options.folder);
}

class PlanesTest : public SimTest {};

TEST_F(PlanesTest, ModelsNeedTheAircraftAndAMultiplayerIndex) {
  // Setting a model before acquiring the aircraft is misuse and is ignored, so only the call after
  // acquiring takes effect.
  XPLMSetAircraftModel(3, "/x/Aircraft/A.acf");  // not acquired yet
  EXPECT_EQ(XPLMAcquirePlanes(nullptr, nullptr, nullptr), 1);
  XPLMSetAircraftModel(3, "/x/Aircraft/A.acf");
  // Index 0 is the user's aircraft, which may not be replaced, so this is the second misuse.
  XPLMSetAircraftModel(0, "/x/Aircraft/B.acf");  // the user's aircraft
  XPLMDisableAIForPlane(5);
  // A request for 40 does not stand as given: the count reads 20, and the request is not recorded
  // as misuse.
  XPLMSetActiveAircraftCount(40);
  EXPECT_EQ(sim().planes().model(3), "/x/Aircraft/A.acf");
  EXPECT_TRUE(sim().planes().aiDisabled(5));
  EXPECT_EQ(sim().planes().activeCount(), 20);
  char fileName[256];
  // A null path buffer is accepted when only the file name is wanted.
  XPLMGetNthAircraftModel(3, fileName, nullptr);
  EXPECT_STREQ(fileName, "A.acf");
  EXPECT_THAT(takeMisuse(),
              ElementsAre(HasSubstr("without holding"), HasSubstr("user's aircraft")));
  EXPECT_THAT(sim().registrations(), ElementsAre("multiplayer aircraft acquired"));
  XPLMReleasePlanes();
}

class OtherPluginHoldsPlanesTest : public SimTest {
  void adjust(SimulatorOptions& options) override { options.otherPluginHoldsPlanes = true; }
};

int availableCalls = 0;
// Called once the other plug-in lets go. Acquiring from inside the callback succeeds at once.
void takeWhenAvailable(void*) {
  ++availableCalls;
  EXPECT_EQ(XPLMAcquirePlanes(nullptr, nullptr, nullptr), 1);
}

// Refused while the other plug-in holds them, with everything done to them misuse; told once
// when they are free, and then granted.
TEST_F(OtherPluginHoldsPlanesTest, RefusedUntilTheOtherLetsGoThenTold) {
  availableCalls = 0;
  EXPECT_EQ(XPLMAcquirePlanes(nullptr, takeWhenAvailable, nullptr), 0);
  // The second refused request does not add a second callback, which is why the count of calls
  // below stays at 1.
  EXPECT_EQ(XPLMAcquirePlanes(nullptr, takeWhenAvailable, nullptr), 0);  // one call all the same
  XPLMSetActiveAircraftCount(20);
  XPLMDisableAIForPlane(4);
  XPLMSetAircraftModel(4, "/x/Aircraft/A.acf");
  XPLMSetDataf(XPLMFindDataRef("sim/multiplayer/position/plane4_psi"), 90.0f);
  XPLMReleasePlanes();
  // All five calls made without holding the aircraft count as misuse: count, AI, model, dataref
  // write and release. None of them changes anything, so the count stays at 1, AI stays on and
  // heading 4 reads 0.
  EXPECT_EQ(takeMisuse().size(), 5u);
  EXPECT_EQ(sim().planes().activeCount(), 1);
  EXPECT_FALSE(sim().planes().aiDisabled(4));
  EXPECT_EQ(sim().data().get("sim/multiplayer/position/plane4_psi"), 0.0);

  sim().otherPluginReleasesPlanes();
  EXPECT_EQ(availableCalls, 1);
  EXPECT_TRUE(sim().planes().acquired());
  // Releasing again when the other plug-in holds nothing wakes no one.
  sim().otherPluginReleasesPlanes();  // holds nothing: nobody is told
  EXPECT_EQ(availableCalls, 1);
  XPLMSetDataf(XPLMFindDataRef("sim/multiplayer/position/plane4_psi"), 90.0f);
  EXPECT_EQ(sim().data().get("sim/multiplayer/position/plane4_psi"), 90.0);
  XPLMReleasePlanes();
  // With the aircraft free, the other plug-in's request is granted at once, with no message
  // needed.
  sim().otherPluginAsksForPlanes();  // free: it takes them at once
  EXPECT_EQ(sim().planes().holder(), Planes::Holder::OtherPlugIn);
}

}  // namespace
}  // namespace simhost::testing
