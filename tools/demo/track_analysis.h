// How faithfully each pilot showed the others, from the simulators' own track logs: every
// position a pilot showed is matched to the frame of the sender that it came from, which gives
// the latency (from the sender being there to the observer showing it there) and the position
// error (between where the observer shows it and where the sender truly was then).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scenario.h"
#include "sim_records.h"
#include "simhost/local_frame.h"

namespace skyweave::demo {

// The demo's common frame: a tangent plane at the middle of the pilots' patterns (x east, z
// south, metres). Its axes are orthonormal, so distances in it are true distances.
simhost::TangentPlane commonFrame(const Scenario& scenario);

struct Sample {
  std::string observer, sender;
  int slot;  // the observer's multiplayer slot; 0 for its own aircraft flown by its crew's pilot
  double wallSeconds;     // when the observer showed the position
  double latencySeconds;  // since the sender was there
  double errorMeters;     // between the shown position and the sender's true one then
  Geodetic shown;
};

// A shown position that no sender frame explains.
struct Unexplained {
  std::string observer;
  int slot;
  double wallSeconds;
  Geodetic reported;
};

// A record that put an aircraft far out of sight: the server's answer to a pilot leaving.
struct OutOfSight {
  std::string observer;
  int slot;
  double wallSeconds;
  double distanceMeters;  // from the observer's own aircraft
};

struct TrackAnalysis {
  std::vector<Sample> samples;
  std::vector<Unexplained> unexplained;
  std::vector<OutOfSight> outOfSight;
};

// A shown position must lie within this of a sender frame (as the report rounds it) to be
// explained by it, and come at most kMatchWindowSeconds after it. A pilot with the new display
// shows an aircraft where its motion puts it at the frame's instant, no report's position: its
// positions are explained by the nearest point of a sender's true path within
// kPlacedMatchToleranceMeters.
inline constexpr double kMatchToleranceMeters = 1.0;
inline constexpr double kPlacedMatchToleranceMeters = 5.0;
inline constexpr double kPlacedLeadSeconds = 0.5;
inline constexpr double kMatchWindowSeconds = 5.0;
// A record that puts an aircraft this far below the ground takes it out of sight.
inline constexpr double kOutOfSightBelowMeters = -100000.0;

// Matches every position each pilot showed - its multiplayer aircraft, and for a crew member
// its own aircraft once its crew's pilot flies it - to the earliest frame of a sender that
// showed its own aircraft within kMatchWindowSeconds before, whose position (in the single
// precision of a report) is nearest; for a pilot with the new display, to the frame that ends
// the nearest stretch of the sender's true path (positions shown after every sender's log ended
// are passed over). Positions of a crew member's own aircraft before
// the first match (it still flies its own pattern) are passed over.
TrackAnalysis analyseTracks(const Scenario& scenario,
                            const std::map<std::string, TrackRecord>& tracks);

struct LatencyFigures {
  std::size_t count = 0;
  double p50 = 0, p99 = 0, max = 0;  // seconds, nearest rank
};
LatencyFigures latencyFigures(const std::vector<Sample>& samples);
double largestErrorMeters(const std::vector<Sample>& samples);

// The two frames of a track around a wall-clock time and how far between them it lies (0 at
// before, 1 at after; the same frame twice at a frame's own time); nothing outside the track.
struct FramesAround {
  const TruePoint& before;
  const TruePoint& after;
  double share;
};
std::optional<FramesAround> framesAround(const TrackRecord& track, double wallSeconds);

// Where the track's aircraft truly was at a wall-clock time, interpolated between frames;
// nothing outside the track.
std::optional<Geodetic> positionAt(const TrackRecord& track, double wallSeconds);

// The straight-line distance between two positions.
double distanceMeters(const Geodetic& a, const Geodetic& b);

}  // namespace skyweave::demo
