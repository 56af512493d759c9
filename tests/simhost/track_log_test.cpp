// The track log, frame by frame: the wall-clock stamp that pilots in time namespaces of their
// own share, the script's actions since the last frame, the texts drawn for the first time, and
// the multiplayer aircraft placed in the frame - or every placed one in a frame that shifted the
// scenery, since their local positions then lie elsewhere in the world.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

#include "sim_fixture.h"
#include "simhost/run_logs.h"
#include "simhost/wall_clock.h"

namespace simhost::testing {
namespace {

std::string shownText;

void drawText(XPLMWindowID, void*) {
  float white[3] = {1, 1, 1};
  XPLMDrawString(white, 100, 700, const_cast<char*>(shownText.c_str()), nullptr, xplmFont_Basic);
}

using TrackLogTest = SimTest;

TEST_F(TrackLogTest, EachFrameSaysWhenWhatWasDoneWhatWasFirstDrawnAndWhatMoved) {
  XPLMWindowID window =
      XPLMCreateWindow(50, 750, 600, 400, 1, drawText, nullptr, nullptr, nullptr);
  const std::filesystem::path file = folder_.path() / "track.jsonl";
  const double startWall = wallSeconds();
  {
    TrackLog log(file);
    // A frame after an action, drawing a text for the first time, with plane 2 placed.
    log.noteAction("key ENTER");
    shownText = "N172SP: hello";
    const LocalPoint local = sim().localFrame().toLocal({47.6, -122.3, 1200});
    sim().data().set("sim/multiplayer/position/plane2_x", local.x);
    sim().data().set("sim/multiplayer/position/plane2_y", local.y);
    sim().data().set("sim/multiplayer/position/plane2_z", local.z);
    sim().runFrames(1);
    log.record(sim());
    // The same text again, nothing placed.
    sim().runFrames(1);
    log.record(sim());
    // A scenery shift: plane 2 stays at its local position, so elsewhere in the world.
    sim().shiftScenery();
    sim().runFrames(1);
    log.record(sim());
  }
  const double endWall = wallSeconds();
  std::ifstream in(file);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 3u);

  const nlohmann::json& first = lines[0];
  EXPECT_GE(first.at("wall").get<double>(), startWall);
  EXPECT_LE(lines[2].at("wall").get<double>(), endWall);
  ASSERT_EQ(first.at("did").size(), 1u);
  EXPECT_EQ(first.at("did")[0].at("do"), "key ENTER");
  EXPECT_LE(first.at("did")[0].at("wall").get<double>(), first.at("wall").get<double>());
  EXPECT_EQ(first.at("texts"), nlohmann::json::array({"N172SP: hello"}));
  for (const char* angle : {"psi", "the", "phi"}) EXPECT_TRUE(first.contains(angle)) << angle;
  ASSERT_EQ(first.at("planes").size(), 1u);
  EXPECT_EQ(first.at("planes")[0].at("n"), 2);
  EXPECT_TRUE(first.at("planes")[0].contains("phi"));

  EXPECT_FALSE(lines[1].contains("did"));
  EXPECT_FALSE(lines[1].contains("texts"));
  EXPECT_TRUE(lines[1].at("planes").empty());

  ASSERT_EQ(lines[2].at("planes").size(), 1u);
  const nlohmann::json& moved = lines[2].at("planes")[0];
  EXPECT_NEAR(first.at("planes")[0].at("world_lat").get<double>(), 47.6, 1e-6);
  EXPECT_GT(std::abs(moved.at("world_lon").get<double>() + 122.3), 0.01);
  XPLMDestroyWindow(window);
}

}  // namespace
}  // namespace simhost::testing
