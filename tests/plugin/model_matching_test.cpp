// Aircraft that another pilot keeps in another folder, found by file name among this
// simulator's aircraft files, through real sockets and the simulator's own folder. Links and
// FIFOs are POSIX matters: the Windows build leaves them out.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>

#include "connected_pilot.h"

namespace skyweave::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kSlot = 7;
// Simulated frames (60 a second) within which a walk over a handful of folders has ended
// however slowly the machine runs: every frame reads at least one entry.
constexpr int kWalkFrames = 600;

void writeAircraft(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "model";
}

// Where the simulator loads a file of the folder from: its path in the system's own form.
std::string loadedPath(const fs::path& folder, const std::string& file) {
  return (folder / file).make_preferred().string();
}

// Names the aircraft afresh in the slot (so that its name changes) and runs a receive pass.
void nameAircraft(ConnectedPilot& link, const std::string& relayedPath) {
  link.sim().planes().setModel(kSlot, "");
  link.deliverStream(std::to_string(kSlot) + "|p|BLANK\n" + std::to_string(kSlot) + "|p|" +
                     relayedPath + "\n");
}

bool loadsWithinTheWalk(ConnectedPilot& link) {
  return LoopbackServer::pollUntil([&] { return !link.sim().planes().model(kSlot).empty(); },
                                   [&] { link.sim().runFrames(1); }, kWalkFrames);
}

TEST(ModelMatching, FindsAnAircraftByFileNameWhereverThisPilotKeepsIt) {
  ConnectedPilot link;
  const fs::path folder = link.pilot.folder();
  for (const char* file : {
           "Aircraft/Airliners/Twin Jet/twinjet.acf",
           "Aircraft/Extra/Twin Jet v2/twinjet.acf",
           "Aircraft/Gliders/ASK21 v2/ask21.acf",
           "Aircraft/Heavy/Jumbo Freighter Edition/jumbo.acf",
           "Aircraft/J/jumbo.acf",
           "Aircraft/Props/A Long Folder Name/otter.acf",
           "Aircraft/Props/B/otter.acf",
           "Aircraft/Bush/CUB/CUB.ACF",
           "Aircraft/Real/Inside Target.acf",
       }) {
    writeAircraft(folder / file);
  }
  // What the walk must pass over: a link to a file outside, a link to a folder outside, a FIFO;
  // POSIX systems only, where names also differ by letter case.
#ifndef _WIN32
  TemporaryFolder elsewhere;
  const fs::path outsideFile = elsewhere.write("stray.acf", "model");
  writeAircraft(elsewhere / "Hangar/hidden.acf");
  fs::create_directories(folder / "Aircraft/Links");
  fs::create_symlink(outsideFile, folder / "Aircraft/Links/stray.acf");
  fs::create_symlink(elsewhere / "Hangar", folder / "Aircraft/Hangar");
  fs::create_symlink("../Real/Inside Target.acf", folder / "Aircraft/Links/inside.acf");
  fs::create_directories(folder / "Aircraft/Fifos");
  ASSERT_EQ(mkfifo((folder / "Aircraft/Fifos/trap.acf").c_str(), 0600), 0);
  constexpr bool kPosix = true;
#else
  constexpr bool kPosix = false;
#endif
  link.pilot.chooseMenu("Toggle Plane List");

  // The first aircraft missing here starts the walk; the default model stays until it finds it.
  nameAircraft(link, "Aircraft/Gliders/ASK 21/ask21.acf");
  ASSERT_TRUE(loadsWithinTheWalk(link));
  EXPECT_EQ(link.sim().planes().model(kSlot),
            loadedPath(folder, "Aircraft/Gliders/ASK21 v2/ask21.acf"));
  EXPECT_EQ(link.pilot.drawnTexts().at(kSlot), "7:  ask21");

  // The folder has been walked: every later record is matched at once.
  struct Case {
    std::string relayedPath;
    std::string loaded;  // relative to the simulator's folder; empty: the default model stays
  };
  const Case cases[] = {
      {"Aircraft/Airliners/Twin Jet/twinjet.acf", "Aircraft/Airliners/Twin Jet/twinjet.acf"},
      // Folder names in common outweigh a shorter path; with as many in common, the shorter wins.
      {"Aircraft/Heavy/Jumbo/jumbo.acf", "Aircraft/Heavy/Jumbo Freighter Edition/jumbo.acf"},
      {"Aircraft/Props/Otter/otter.acf", "Aircraft/Props/B/otter.acf"},
      // Windows finds file names in any letter case: there the path itself leads to the file.
      {"Aircraft/Bush/Cub/cub.acf",
       kPosix ? "Aircraft/Bush/CUB/CUB.ACF" : "Aircraft/Bush/Cub/cub.acf"},
      // A path that may not be loaded as it stands still leads to a file of this folder.
      {"D:/Planes/Twin Jet/twinjet.acf", "Aircraft/Airliners/Twin Jet/twinjet.acf"},
      {"Aircraft/Elsewhere/inside.acf", kPosix ? "Aircraft/Links/inside.acf" : ""},
      {"Aircraft/Missing/missing.acf", ""},
      {"Aircraft/Elsewhere/stray.acf", ""},
      {"Aircraft/Elsewhere/hidden.acf", ""},
      {"Aircraft/Elsewhere/trap.acf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relayedPath);
    nameAircraft(link, c.relayedPath);
    EXPECT_EQ(link.sim().planes().model(kSlot),
              c.loaded.empty() ? std::string() : loadedPath(folder, c.loaded));
  }
  EXPECT_TRUE(link.sim().misuse().empty()) << link.sim().misuse().entries().front();
}

// Aircraft installed after a session's walk are found in the next session.
TEST(ModelMatching, EachSessionWalksTheFolderAfresh) {
  ConnectedPilot link;
  const fs::path folder = link.pilot.folder();
  writeAircraft(folder / "Aircraft/Gliders/ASK21 v2/ask21.acf");
  nameAircraft(link, "Aircraft/Gliders/ASK 21/ask21.acf");
  ASSERT_TRUE(loadsWithinTheWalk(link));

  nameAircraft(link, "Aircraft/Bush/Cub/cub.acf");
  writeAircraft(folder / "Aircraft/Extra/Cub/cub.acf");
  link.sim().runFor(1.0);
  EXPECT_EQ(link.sim().planes().model(kSlot), "");

  link.pilot.chooseMenu("Control & Settings");
  link.sim().clickWidget(link.pilot.widget("Disconnect"));
  ASSERT_TRUE(link.server.streamClosed());
  link.sim().clickWidget(link.pilot.widget("Connect"));
  ASSERT_TRUE(link.server.acceptPending());
  nameAircraft(link, "Aircraft/Bush/Cub/cub.acf");
  ASSERT_TRUE(loadsWithinTheWalk(link));
  EXPECT_EQ(link.sim().planes().model(kSlot), loadedPath(folder, "Aircraft/Extra/Cub/cub.acf"));
}

TEST(ModelMatching, TurnedOffInThePreferencesTheDefaultModelStays) {
  Preferences preferences;
  preferences.modelMatching = 0;
  ConnectedPilot link(preferences);
  writeAircraft(link.pilot.folder() / "Aircraft/Extra/Jet v2/Jet.acf");
  nameAircraft(link, "Aircraft/Jet/Jet.acf");
  link.sim().runFor(1.0);
  EXPECT_EQ(link.sim().planes().model(kSlot), "");
}

}  // namespace
}  // namespace skyweave::testing
