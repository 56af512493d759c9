// The demo's instruments, on records made up here: the reading of the simulators' status and
// track files, and the matching of shown positions to the senders' frames that gives latency
// and position error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>

#include "scenario.h"
#include "sim_records.h"
#include "track_analysis.h"

namespace skyweave::demo {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own under the system temp directory, named by process id
// and test name so that concurrent runs and tests do not share files, and removes the folder again
// after the test.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("skyweave-demo-records-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left under the same name by an earlier run, so each test starts from an
    // empty folder.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // Writes text to a file in the folder and returns its path; the default mode rewrites the file,
  // and std::ios::app adds to its end so a reader can be fed a file that grows.
  fs::path write(const std::string& name, const std::string& text,
                 std::ios::openmode mode = std::ios::trunc) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is returned.
    std::ofstream(folder_ / name, std::ios::out | mode) << text;
    return folder_ / name;
  }
  fs::path folder_;
};

using StatusFile = TempFolder;
using TrackFile = TempFolder;

TEST_F(StatusFile, ReadsThePlaneListStatusLineChatAndLoadedModels) {
  const fs::path file =
      write("status.json", R"({"t": 17.0, "frame": 510, "plugin": "Skyweave", "misuse": 0,
    "user": {"lat": 47.9, "lon": -122.3, "el": 900.0, "heading": 90.0},
    "text": [
      {"x": 509, "y": 620, "text": "N172SP: hello", "rgb": [0.5, 1.0, 0.5]},
      {"x": 509, "y": 600, "text": "G-HOMB: 1: two words", "rgb": [0.5, 1.0, 0.5]},
      {"x": 509, "y": 460, "text": "typing|", "rgb": [1.0, 1.0, 0.3]},
      {"x": 739, "y": 388, "text": "UDP Conn Open     UxUr o", "rgb": [1.0, 1.0, 1.0]},
      {"x": 739, "y": 360, "text": "1: FALCON Jet", "rgb": [1.0, 1.0, 1.0]},
      {"x": 739, "y": 346, "text": "2:  ", "rgb": [1.0, 1.0, 1.0]},
      {"x": 739, "y": 332, "text": "3: G-HOMB Home built", "rgb": [1.0, 1.0, 1.0]},
      {"x": 739, "y": 318, "text": "4:  Plane 4", "rgb": [1.0, 1.0, 1.0]}],
    "planes": [
      {"n": 1, "x": 1, "y": 2, "z": 3, "lat": 47.91, "lon": -122.31, "el": 1500.0,
       "world_lat": 47.91, "world_lon": -122.31, "world_el": 1500.0,
       "model": "/p/Aircraft/Jet/Jet.acf"},
      {"n": 3, "x": 1, "y": 2, "z": 3, "lat": 48.02, "lon": -122.27, "el": 700.0,
       "world_lat": 48.02, "world_lon": -122.27, "world_el": 700.0, "model": ""}],
      "scenery": {"origin_lat": 47.9, "origin_lon": -122.3, "shifts": 1}})");
  // The snapshot carries the plane list taken from the drawn text, the chat lines, and the
  // aircraft entries by slot; the expectations below show that list lines "2:  " and "4:  Plane 4"
  // are not listed and that the yellow "typing|" line is not chat.
  const std::optional<StatusSnapshot> status = readStatus(file);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->simSeconds, 17.0);
  EXPECT_EQ(status->statusLine, "UDP Conn Open     UxUr o");
  ASSERT_EQ(status->listed.size(), 2u);
  EXPECT_EQ(status->listed[0].slot, 1);
  EXPECT_EQ(status->listed[0].callsign, "FALCON");
  EXPECT_EQ(status->listed[0].modelName, "Jet");
  EXPECT_EQ(status->listed[1].modelName, "Home built");
  EXPECT_EQ(status->chatLines, (std::vector<std::string>{"N172SP: hello", "G-HOMB: 1: two words"}));
  ASSERT_NE(status->aircraftInSlot(1), nullptr);
  EXPECT_EQ(status->aircraftInSlot(1)->modelPath, "/p/Aircraft/Jet/Jet.acf");
  // Slot 2 has no entry under "planes", so it has no aircraft.
  EXPECT_EQ(status->aircraftInSlot(2), nullptr);
  EXPECT_EQ(status->sceneryShifts, 1);
}

TEST_F(StatusFile, MissingFileIsNoSnapshotYetAndAnotherFileIsAnError) {
  // A status file that does not exist yet gives no snapshot, while one that exists but lacks the
  // expected fields throws.
  EXPECT_FALSE(readStatus(folder_ / "none.json"));
  EXPECT_THROW(readStatus(write("bad.json", R"({"t": 1})")), std::runtime_error);
}

TEST_F(TrackFile, ReadsWholeLinesOnlyAndGoesOnWhereItStopped) {
  const std::string first =
      R"({"t":0.1,"wall":5.0,"lat":47.9,"lon":-122.3,"el":900.0,"psi":90,"the":2,"phi":0,)"
      R"("planes":[{"n":2,"lat":47.95,"lon":-122.2,"el":1500.0,"x":1,"y":2,"z":3,"world_lat":47.95,)"
      R"("world_lon":-122.2,"world_el":1500.0,"psi":180,"the":1,"phi":-20}],)"
      R"("did":[{"wall":4.99,"do":"key ENTER"}],"texts":["N172SP: hello"]})"
      "\n";
  const std::string second =
      R"({"t":0.2,"wall":5.1,"lat":47.91,"lon":-122.3,"el":900.0,"psi":90,"the":2,"phi":0,)"
      R"("planes":[]})"
      "\n";
  // The file holds the whole first line and only the first 20 characters of the second, with no
  // newline after them, as a file caught mid-write would.
  const fs::path file = write("track.jsonl", first + second.substr(0, 20));
  TrackReader reader(file);
  TrackRecord track;
  // Only the complete first line is read; the partial one must be left for later, so own has a
  // single point.
  reader.readNew(track);
  ASSERT_EQ(track.own.size(), 1u);
  ASSERT_EQ(track.shown.size(), 1u);
  EXPECT_EQ(track.shown[0].slot, 2);
  EXPECT_EQ(track.shown[0].wallSeconds, 5.0);
  EXPECT_EQ(track.shown[0].attitude.roll, -20);
  ASSERT_EQ(track.actions.size(), 1u);
  EXPECT_EQ(track.actions[0].wallSeconds, 4.99);
  ASSERT_EQ(track.firstDrawn.size(), 1u);
  EXPECT_EQ(track.firstDrawn[0].text, "N172SP: hello");
  // Appending the rest of the second line lets the same reader resume where it stopped and read
  // that line whole.
  write("track.jsonl", second.substr(20), std::ios::app);
  reader.readNew(track);
  ASSERT_EQ(track.own.size(), 2u);
  EXPECT_EQ(track.own[1].position.latitude, 47.91);
  // A complete line that is not JSON throws rather than being skipped.
  write("track.jsonl", "not json\n", std::ios::app);
  EXPECT_THROW(reader.readNew(track), std::runtime_error);
}

// A sender flying east at 60 m/s, one frame every 20 ms from wall-clock second 100.
class Matching : public ::testing::Test {
 protected:
  static constexpr double kStartWall = 100.0;
  static constexpr double kFrameSeconds = 0.02;
  static constexpr double kMetresPerDegree = 111320.0;

  Matching() : scenario_(makeScenario(kShortestRunSeconds, 50)) {}

  // Moves a position the given metres east by turning them into degrees of longitude, whose length
  // shrinks with the cosine of latitude; at 47.945 degrees one degree is about 74,600 m.
  static Geodetic eastOf(const Geodetic& origin, double metres) {
    const double perDegree = kMetresPerDegree * std::cos(origin.latitude * std::numbers::pi / 180);
    return {origin.latitude, origin.longitude + metres / perDegree, origin.elevation};
  }
  // Rounds each coordinate to float, as a reported position is carried, which costs a fraction of
  // a metre.
  static Geodetic asReported(const Geodetic& position) {
    return {static_cast<float>(position.latitude), static_cast<float>(position.longitude),
            static_cast<float>(position.elevation)};
  }
  // At 60 m/s and 20 ms per frame the sender moves 1.2 m each frame, so frame 10 lies 12 m east of
  // kOrigin and is sent at wall second 100.2.
  Geodetic senderAt(int frame) const { return eastOf(kOrigin, 60.0 * kFrameSeconds * frame); }
  double wallAt(int frame) const { return kStartWall + kFrameSeconds * frame; }
  void fly(const std::string& pilot, int frames) {
    for (int frame = 0; frame < frames; ++frame)
      tracks_[pilot].own.push_back({frame * kFrameSeconds, wallAt(frame), senderAt(frame), {}});
  }

  static constexpr Geodetic kOrigin{47.945, -122.2, 1500.0};
  void oldDisplay(const std::string& observer) {
    for (PilotPlan& pilot : scenario_.pilots)
      if (pilot.name == observer) pilot.motionSmoothing = false;
  }
  Scenario scenario_;
  std::map<std::string, TrackRecord> tracks_;
};

// With the old display, each shown position is a report's.
TEST_F(Matching, ShownPositionGetsItsSendersFrameLatencyAndError) {
  oldDisplay("alice");
  fly("bob", 50);
  // Creates alice's record, empty so far, so that she is in the map of tracks as an observer.
  tracks_["alice"];
  const Geodetic shownOff = eastOf(senderAt(10), 0.5);
  struct Case {
    const char* what;
    double wallSeconds;
    Geodetic reported, shown;
  };
  // Cases 1 and 2 are expected among the unexplained positions, case 3 out of sight, and only case
  // 0 as a sample.
  const Case cases[] = {
      {"frame 10, shown 30 ms later, half a metre off", wallAt(10) + 0.03, asReported(senderAt(10)),
       shownOff},
      {"where the sender only gets later: not yet there", wallAt(20) - 0.001,
       asReported(senderAt(20)), senderAt(20)},
      {"nowhere the sender was", wallAt(30), eastOf(senderAt(30), 50), eastOf(senderAt(30), 50)},
      {"far below the ground: out of sight",
       wallAt(40),
       {-47.9, 57.8, -1.0e6},
       {-47.9, 57.8, -1.0e6}},
  };
  for (const Case& c : cases)
    tracks_["alice"].shown.push_back({0, c.wallSeconds, 3, c.reported, c.shown, {}});
  // Gives alice an own position at the last case's wall time; the expected out-of-sight distance
  // is over 1e7 m.
  tracks_["alice"].own.push_back({0, wallAt(40), kOrigin, {}});

  const TrackAnalysis analysis = analyseTracks(scenario_, tracks_);
  ASSERT_EQ(analysis.samples.size(), 1u);
  const Sample& sample = analysis.samples[0];
  EXPECT_EQ(sample.observer, "alice");
  EXPECT_EQ(sample.sender, "bob");
  EXPECT_EQ(sample.slot, 3);
  EXPECT_NEAR(sample.latencySeconds, 0.03, 1e-9);
  EXPECT_NEAR(sample.errorMeters, 0.5, 0.01);
  ASSERT_EQ(analysis.unexplained.size(), 2u);
  EXPECT_EQ(analysis.unexplained[0].wallSeconds, cases[1].wallSeconds);
  EXPECT_EQ(analysis.unexplained[1].wallSeconds, cases[2].wallSeconds);
  ASSERT_EQ(analysis.outOfSight.size(), 1u);
  EXPECT_GT(analysis.outOfSight[0].distanceMeters, 1.0e7);
}

// With the new display, a shown position lies on the sender's path at its own instant, between
// the sender's frames and possibly a little ahead of its log.
TEST_F(Matching, APlacedPositionIsJudgedAgainstTheSendersPath) {
  fly("bob", 50);
  tracks_["alice"];
  struct Case {
    const char* what;
    double wallSeconds;
    Geodetic shown;
    bool explained;
    double errorMeters;
  };
  // Case 0 is shown at wall 100.21, halfway between frames 10 and 11, where the sender is 12.6 m
  // east; the shown point is 12.6 m east and 2 m north, so its error is 2 m. Case 1 is one frame
  // ahead of the log and is expected to be explained with no error.
  const Case cases[] = {
      {"between frames 10 and 11, 2 m abeam",
       wallAt(10) + 0.01,
       {senderAt(10).latitude + 2 / kMetresPerDegree, eastOf(senderAt(10), 0.6).longitude,
        senderAt(10).elevation},
       true,
       2.0},
      {"a frame ahead of the sender's log", wallAt(20), senderAt(21), true, 0.0},
      {"off the path by 50 m", wallAt(30), eastOf(senderAt(30), 50), false, 0},
  };
  for (const Case& c : cases)
    tracks_["alice"].shown.push_back({0, c.wallSeconds, 3, c.shown, c.shown, {}});
  const TrackAnalysis analysis = analyseTracks(scenario_, tracks_);
  // Walks the samples in case order, skipping cases expected to stay unexplained, so each
  // explained case must match the next sample.
  std::size_t sample = 0;
  for (const Case& c : cases) {
    if (!c.explained) continue;
    ASSERT_LT(sample, analysis.samples.size()) << c.what;
    EXPECT_EQ(analysis.samples[sample].sender, "bob") << c.what;
    EXPECT_NEAR(analysis.samples[sample++].errorMeters, c.errorMeters, 0.05) << c.what;
  }
  EXPECT_EQ(analysis.samples.size(), sample);
  ASSERT_EQ(analysis.unexplained.size(), 1u);
  EXPECT_EQ(analysis.unexplained[0].wallSeconds, cases[2].wallSeconds);
}

TEST_F(Matching, CrewMembersOwnAircraftCountsFromItsPilotsTakeOver) {
  oldDisplay("erin");
  fly("dave", 50);
  TrackRecord& erin = tracks_["erin"];
  // Its own pattern first, then where its pilot was 40 ms before, then off by 10 m.
  for (int frame = 0; frame < 5; ++frame)
    erin.own.push_back({0, wallAt(frame), eastOf({47.975, -122.4, 600}, frame), {}});
  // From frame 5 on, erin's own aircraft is where dave was 40 ms earlier, which gives five samples
  // in slot 0 with 0.04 s latency.
  for (int frame = 5; frame < 10; ++frame)
    erin.own.push_back({0, wallAt(frame) + 0.04, senderAt(frame), {}});
  // The last point is 10 m off dave's path and is expected to stay unexplained, still in slot 0.
  erin.own.push_back({0, wallAt(10) + 0.04, eastOf(senderAt(10), 10), {}});

  const TrackAnalysis analysis = analyseTracks(scenario_, tracks_);
  ASSERT_EQ(analysis.samples.size(), 5u);
  for (const Sample& sample : analysis.samples) {
    EXPECT_EQ(sample.sender, "dave");
    EXPECT_EQ(sample.slot, 0);
    EXPECT_NEAR(sample.latencySeconds, 0.04, 1e-9);
  }
  ASSERT_EQ(analysis.unexplained.size(), 1u);
  EXPECT_EQ(analysis.unexplained[0].slot, 0);
}

}  // namespace
}  // namespace skyweave::demo
