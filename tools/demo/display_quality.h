// How faithfully each pilot's display follows the aircraft it shows, frame by frame, from the
// simulators' track logs: at every frame of the observer, where it shows an aircraft against
// where that aircraft truly is at the same wall-clock instant (its sender's track, interpolated),
// split along the direction of flight, across it and in height; the attitude shown against the
// true one; and how the shown aircraft steps from frame to frame against how the true one does.
// The same for a crew member's own aircraft, which its crew's pilot flies. Besides, what TCP
// carries: how long connecting held each simulator, and each chat line's delay from its Enter
// key to each pilot's screen.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "scenario.h"
#include "sim_records.h"
#include "track_analysis.h"

namespace skyweave::demo {

// Of absolute values; p95 and p99 by nearest rank.
struct Spread {
  std::size_t count = 0;
  double rms = 0, p95 = 0, p99 = 0, max = 0;
};
Spread spreadOf(std::vector<double> values);

struct DisplayFigures {
  std::size_t frames = 0;  // (frame, aircraft) pairs with the aircraft's truth known
  Spread alongTrack, crossTrack, vertical;  // metres
  Spread lagMilliseconds;                   // along-track error over the true speed
  double meanLagMilliseconds = 0;           // positive: shown behind
  Spread attitudeDegrees;                   // the rotation between shown and true attitude
  std::size_t steps = 0;                    // frame-to-frame steps judged
  std::size_t stallFrames = 0;    // the shown aircraft stood still while the true one moved
  std::size_t jumpFrames = 0;     // a step more than kJumpFactor times the true one
  std::size_t backwardSteps = 0;  // a step against the direction of flight
};

struct DisplayQuality {
  std::map<std::string, DisplayFigures> shownBy;  // multiplayer aircraft, by observer
  DisplayFigures shown;                           // every observer's
  DisplayFigures shownNew, shownOld;  // the observers with motion smoothing, and those without
  std::map<std::string, DisplayFigures> ownBy;  // a crew member's own aircraft, by member
  DisplayFigures own;
};

// The pilot whose aircraft an observer shows in a slot at a wall-clock instant (slot 0: its own
// aircraft, when its crew's pilot flies it); null for none known.
using SlotSender =
    std::function<const PilotPlan*(const std::string& observer, int slot, double wallSeconds)>;

// Who the matched samples say each shown position came from; a crew member's own aircraft from
// its first matched frame on.
// The scenario must outlive the answer.
SlotSender sendersFromAnalysis(const Scenario& scenario, const TrackAnalysis& analysis);

inline constexpr double kJumpFactor = 1.5;
// A true step shorter than this is no motion; a shown one shorter is standing still.
inline constexpr double kMovingMeters = 0.05;
inline constexpr double kStillMeters = 0.001;
// Below this, a step back is the rounding of single-precision degrees, not motion.
inline constexpr double kBackwardToleranceMeters = 0.1;

// The figures over the observers' frames from fromWallSeconds on.
DisplayQuality displayQuality(const Scenario& scenario,
                              const std::map<std::string, TrackRecord>& tracks,
                              const SlotSender& senderOf,
                              double fromWallSeconds = -std::numeric_limits<double>::infinity());

// One line of figures, and the heading above such lines; the summary puts a label of
// kLabelWidth before each.
inline constexpr int kLabelWidth = 10;
std::string figuresHeading();
std::string figuresText(const DisplayFigures& figures);

struct TcpFigures {
  std::map<std::string, double> connectSeconds;  // from loading the plug-in to the first frame
  // By observer: each chat line's delay from its typist's Enter to the observer drawing it.
  std::map<std::string, std::vector<double>> chatDelaySeconds;
  std::size_t chatLinesMissed = 0;  // (line, observer) pairs never drawn
};
// A chat line is drawn when a text that contains it first appears after its Enter.
TcpFigures tcpFigures(const Scenario& scenario, const std::map<std::string, TrackRecord>& tracks);
// Per pilot: the connect time and the chat delays (p50 and max).
std::string tcpText(const Scenario& scenario, const TcpFigures& figures);

}  // namespace skyweave::demo
