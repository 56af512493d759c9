// The display figures on made-up tracks: a sender flying east at 60 m/s, 50 frames a second, and
// an observer that shows it 100 ms late, with a stall, a jump and a backward step; a crew
// member's own aircraft 40 ms behind its pilot; the connect time and chat delays.
#include "display_quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace skyweave::demo {
namespace {

constexpr double kStartWall = 100.0;
constexpr double kFrameSeconds = 0.02;
constexpr double kStepMeters = 60.0 * kFrameSeconds;
constexpr Geodetic kOrigin{47.945, -122.2, 1500.0};

Geodetic eastOf(const Geodetic& origin, double metres) {
  const double perDegree = 111320.0 * std::cos(origin.latitude * std::numbers::pi / 180);
  return {origin.latitude, origin.longitude + metres / perDegree, origin.elevation};
}
Geodetic senderAt(int frame) { return eastOf(kOrigin, kStepMeters * frame); }
double wallAt(int frame) { return kStartWall + kFrameSeconds * frame; }

class DisplayQualityTest : public ::testing::Test {
 protected:
  DisplayQualityTest() : scenario_(makeScenario(kShortestRunSeconds, 50)) {}

  void flyEast(const std::string& pilot, int frames, double heading = 90) {
    for (int frame = 0; frame < frames; ++frame)
      tracks_[pilot].own.push_back(
          {frame * kFrameSeconds, wallAt(frame), senderAt(frame), {heading, 0, 0}});
  }

  Scenario scenario_;
  std::map<std::string, TrackRecord> tracks_;
};

TEST_F(DisplayQualityTest, SameInstantErrorLagAndStepsOfAShownAircraft) {
  constexpr int kFrames = 60;
  flyEast("bob", kFrames);
  flyEast("alice", kFrames);
  // Which of bob's frames alice shows at each of hers: 5 behind, but standing still over frames
  // 21-23 and catching up at 24 (a jump), and one frame back at 40, catching up at 41 (a jump).
  auto shownFrame = [](int frame) {
    if (frame >= 20 && frame <= 23) return 15;
    if (frame == 40) return 33;
    return frame - 5;
  };
  int last = -1;
  for (int frame = 5; frame < kFrames; ++frame) {
    if (shownFrame(frame) == last) continue;  // the log holds changes only
    last = shownFrame(frame);
    const Geodetic shown = senderAt(last);
    tracks_["alice"].shown.push_back({0, wallAt(frame), 3, shown, shown, {90, 0, 10}});
  }
  const PilotPlan* bob = &scenario_.pilot("bob");
  const DisplayQuality quality =
      displayQuality(scenario_, tracks_, [&](const std::string& observer, int slot, double) {
        return observer == "alice" && slot == 3 ? bob : nullptr;
      });

  const DisplayFigures& alice = quality.shownBy.at("alice");
  EXPECT_EQ(alice.frames, 55u);
  // 6 m behind but for the stall (7.2, 8.4, 9.6 m) and the step back (8.4 m); the made-up
  // metres of a degree are a little off the common frame's.
  EXPECT_NEAR(alice.alongTrack.p95, 8.4, 0.05);
  EXPECT_NEAR(alice.alongTrack.max, 9.6, 0.05);
  EXPECT_LT(alice.crossTrack.max, 0.01);
  EXPECT_LT(alice.vertical.max, 0.01);
  EXPECT_NEAR(alice.meanLagMilliseconds, (51 * 6 + 7.2 + 8.4 + 9.6 + 8.4) / 55 / 60 * 1000, 0.5);
  EXPECT_NEAR(alice.lagMilliseconds.max, 160, 0.5);
  EXPECT_NEAR(alice.attitudeDegrees.max, 10, 1e-6);
  EXPECT_EQ(alice.steps, 54u);
  EXPECT_EQ(alice.stallFrames, 3u);
  EXPECT_EQ(alice.jumpFrames, 2u);
  EXPECT_EQ(alice.backwardSteps, 1u);
  EXPECT_EQ(quality.shown.frames, 55u);
  EXPECT_EQ(quality.shownBy.at("bob").frames, 0u);

  const DisplayQuality later = displayQuality(
      scenario_, tracks_, [&](const std::string&, int, double) { return bob; }, wallAt(45));
  EXPECT_EQ(later.shownBy.at("alice").frames, 15u);
  EXPECT_EQ(later.shownBy.at("alice").stallFrames, 0u);
}

// The member's own aircraft counts from its pilot's take-over, which the matched samples tell;
// headings 359 and 1 degrees are 2 degrees apart.
TEST_F(DisplayQualityTest, CrewMembersOwnAircraftFromItsPilotsTakeOver) {
  flyEast("dave", 30, 359);
  TrackRecord& erin = tracks_["erin"];
  for (int frame = 0; frame < 5; ++frame)
    erin.own.push_back({0, wallAt(frame), eastOf({47.975, -122.4, 600}, frame), {0, 0, 0}});
  for (int frame = 5; frame < 30; ++frame)
    erin.own.push_back({0, wallAt(frame), senderAt(frame - 2), {1, 0, 0}});

  const TrackAnalysis analysis = analyseTracks(scenario_, tracks_);
  const DisplayQuality quality =
      displayQuality(scenario_, tracks_, sendersFromAnalysis(scenario_, analysis));
  const DisplayFigures& own = quality.ownBy.at("erin");
  EXPECT_EQ(own.frames, 25u);
  EXPECT_NEAR(own.alongTrack.max, 2 * kStepMeters, 0.01);
  EXPECT_NEAR(own.meanLagMilliseconds, 40, 0.5);
  EXPECT_NEAR(own.attitudeDegrees.max, 2, 1e-6);
  EXPECT_EQ(own.stallFrames + own.jumpFrames + own.backwardSteps, 0u);
  EXPECT_EQ(quality.own.frames, 25u);
  EXPECT_FALSE(quality.ownBy.contains("dave"));
}

TEST_F(DisplayQualityTest, ConnectTimeAndChatDelayFromEnterToEachScreen) {
  const std::string line = "N172SP: " + scenario_.chat.front().text;
  ASSERT_EQ(scenario_.chat.front().pilot, "alice");
  TrackRecord& alice = tracks_["alice"];
  alice.actions = {{10.0, "load plug-in"},
                   {20.0, "key TAB"},
                   {20.0, "text " + scenario_.chat.front().text},
                   {20.0, "key ENTER"}};
  alice.own.push_back({0, 10.3, kOrigin, {}});
  alice.firstDrawn = {{20.05, line}};
  tracks_["bob"].firstDrawn = {{19.0, "N172SP"}, {20.08, line}};
  // Drawn before the Enter: not the line's arrival.
  tracks_["carol"].firstDrawn = {{19.5, line}};

  const TcpFigures figures = tcpFigures(scenario_, tracks_);
  EXPECT_NEAR(figures.connectSeconds.at("alice"), 0.3, 1e-9);
  EXPECT_FALSE(figures.connectSeconds.contains("bob"));
  ASSERT_EQ(figures.chatDelaySeconds.at("alice").size(), 1u);
  EXPECT_NEAR(figures.chatDelaySeconds.at("alice")[0], 0.05, 1e-9);
  EXPECT_NEAR(figures.chatDelaySeconds.at("bob")[0], 0.08, 1e-9);
  EXPECT_FALSE(figures.chatDelaySeconds.contains("carol"));
  EXPECT_EQ(figures.chatLinesMissed, 1u);
}

}  // namespace
}  // namespace skyweave::demo
