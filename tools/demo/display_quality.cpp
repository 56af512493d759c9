/*
 * Measures how closely each observer's display follows the aircraft it shows, by replaying
 * recorded track logs rather than watching anything live. For every observer frame, gatherShown
 * pairs each multiplayer slot's latest placement with its sender's true state from truthAt, and
 * gatherOwn does the same for a crew member's own aircraft against its pilot. judgeFrame turns
 * each pair into error samples and step counts held in a Gathered. displayQuality merges these per
 * observer, overall and by motion smoothing, and spreadOf reduces them to DisplayFigures.
 * tcpFigures derives connect and chat timings from the same logs' action and drawn-text records,
 * and tcpText prints them.
 */
#include "display_quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

namespace skyweave::demo {
namespace {

using simhost::LocalPoint;
using simhost::TangentPlane;

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// The true velocity is taken over this much either side of the instant: long enough that a
// sender's simulator pausing a frame or two on a loaded machine does not halve its speed (and
// double the lag), short enough that the chord of a standard-rate turn points along the track.
constexpr double kVelocityHalfSpanSeconds = 0.25;
// Slower than this, along-track error says nothing about lag.
constexpr double kLagSpeedFloor = 1.0;

LocalPoint minus(const LocalPoint& a, const LocalPoint& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(const LocalPoint& a, const LocalPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const LocalPoint& a) { return std::sqrt(dot(a, a)); }

// Nearest-rank percentile of an ascending, non-empty vector: the ceil(fraction × n)-th value,
// counted from one. For example, n = 10 and fraction 0.99 give ceil(9.9) = 10, which is sorted[9],
// the maximum.
double nearestRank(const std::vector<double>& sorted, double fraction) {
  const auto index =
      static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  // The clamp keeps a fraction of zero from indexing sorted[-1] and rounding above n from running
  // past the end.
  return sorted[std::clamp<std::size_t>(index, 1, sorted.size()) - 1];
}

// The attitude at a wall-clock instant, interpolated between the frames around it (heading the
// short way round); nothing outside the track.
std::optional<Attitude> attitudeAt(const TrackRecord& track, double wallSeconds) {
  // Interpolation needs a frame on each side of the instant, so any instant before the first frame
  // or after the last yields nullopt.
  const std::optional<FramesAround> around = framesAround(track, wallSeconds);
  if (!around) return std::nullopt;
  const Attitude& a = around->before.attitude;
  const Attitude& b = around->after.attitude;
  const double share = around->share;
  // std::remainder folds the heading change into [-180, 180]. For example, 350 to 10 becomes +20
  // rather than -340. The result can pass 360 (365 at share 0.75), which orientation's sines and
  // cosines accept unchanged.
  return Attitude{a.heading + share * std::remainder(b.heading - a.heading, 360.0),
                  a.pitch + share * (b.pitch - a.pitch), a.roll + share * (b.roll - a.roll)};
}

struct Quaternion {
  double w, x, y, z;
};

// Hamilton product; a rotation by b followed, in the parent frame, by a.
Quaternion times(const Quaternion& a, const Quaternion& b) {
  return {
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// Heading about the vertical, then pitch about the lateral axis, then roll about the
// longitudinal one (body axes x forward, y right, z down).
Quaternion orientation(const Attitude& attitude) {
  // A unit quaternion for a rotation of the given degrees about body axis 0 (x), 1 (y) or 2 (z),
  // built from the half angle.
  auto about = [](double degrees, int axis) {
    const double half = degrees * kRadiansPerDegree / 2;
    Quaternion q{std::cos(half), 0, 0, 0};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin(half);
    return q;
  };
  // Multiplying heading, then pitch, then roll applies the rotations intrinsically, each about the
  // axes left by the one before.
  return times(times(about(attitude.heading, 2), about(attitude.pitch, 1)),
               about(attitude.roll, 0));
}

double degreesBetween(const Attitude& a, const Attitude& b) {
  const Quaternion p = orientation(a), q = orientation(b);
  // Using the absolute value treats q and -q as the same rotation. The min stops rounding above 1
  // from making acos return NaN.
  const double cosine = std::min(1.0, std::abs(p.w * q.w + p.x * q.x + p.y * q.y + p.z * q.z));
  // The rotation angle is twice the half-angle, so the result lies in [0, 180] degrees.
  return 2 * std::acos(cosine) / kRadiansPerDegree;
}

// Where an aircraft truly is at an instant in the common frame, and its velocity.
struct Truth {
  LocalPoint position, velocity;
  Attitude attitude;
};

std::optional<Truth> truthAt(const TrackRecord& track, double wallSeconds,
                             const TangentPlane& frame) {
  const std::optional<Geodetic> here = positionAt(track, wallSeconds);
  const std::optional<Attitude> attitude = attitudeAt(track, wallSeconds);
  if (!here || !attitude) return std::nullopt;
  // The velocity is a centred chord over half a second. Near either end of the track, the missing
  // side falls back to the instant itself, so the chord shrinks to one side: at the first frame it
  // spans only the following 0.25 s.
  double earlier = wallSeconds - kVelocityHalfSpanSeconds;
  double later = wallSeconds + kVelocityHalfSpanSeconds;
  std::optional<Geodetic> from = positionAt(track, earlier);
  std::optional<Geodetic> to = positionAt(track, later);
  if (!from) from = here, earlier = wallSeconds;
  if (!to) to = here, later = wallSeconds;
  Truth truth{frame.toLocal(*here), {0, 0, 0}, *attitude};
  // When both sides fall outside the track, earlier equals later and the velocity stays zero.
  // judgeFrame then records no lag and no backward steps.
  if (later > earlier) {
    const LocalPoint moved = minus(frame.toLocal(*to), frame.toLocal(*from));
    const double span = later - earlier;
    truth.velocity = {moved.x / span, moved.y / span, moved.z / span};
  }
  return truth;
}

// The raw material of the figures, gathered frame by frame.
struct Gathered {
  // Per-sample absolute errors in metres, lag in milliseconds and attitude in degrees. lag holds
  // only the samples taken at speeds of kLagSpeedFloor or more.
  std::vector<double> along, cross, vertical, lag, attitude;
  // The signed lag total, kept so the mean can show whether the display runs behind or ahead. The
  // lag vector itself holds magnitudes.
  double lagSum = 0;
  std::size_t frames = 0, steps = 0, stalls = 0, jumps = 0, backward = 0;

  // Appends the other set's samples and adds its counts, so per-observer sets can be pooled into
  // totals without recomputing anything.
  void add(const Gathered& other) {
    for (auto [mine, theirs] : {std::pair{&along, &other.along},
                                {&cross, &other.cross},
                                {&vertical, &other.vertical},
                                {&lag, &other.lag},
                                {&attitude, &other.attitude}})
      mine->insert(mine->end(), theirs->begin(), theirs->end());
    lagSum += other.lagSum;
    frames += other.frames;
    steps += other.steps;
    stalls += other.stalls;
    jumps += other.jumps;
    backward += other.backward;
  }

  DisplayFigures figures() const {
    DisplayFigures figures;
    figures.frames = frames;
    figures.alongTrack = spreadOf(along);
    figures.crossTrack = spreadOf(cross);
    figures.vertical = spreadOf(vertical);
    figures.lagMilliseconds = spreadOf(lag);
    // The mean is taken over the lag samples, not over all frames, because slow frames contribute
    // no lag.
    figures.meanLagMilliseconds = lag.empty() ? 0 : lagSum / static_cast<double>(lag.size());
    figures.attitudeDegrees = spreadOf(attitude);
    figures.steps = steps;
    figures.stallFrames = stalls;
    figures.jumpFrames = jumps;
    figures.backwardSteps = backward;
    return figures;
  }
};

// One shown aircraft followed from frame to frame: the last frame's shown and true positions,
// while the same sender is shown.
struct Follow {
  const PilotPlan* sender = nullptr;
  // Positions in the common frame, compared with the next frame's to measure steps. A default
  // Follow has a null sender, so the first frame after a reset judges no step.
  LocalPoint shown{}, truth{};
};

void judgeFrame(const LocalPoint& shown, const Attitude& shownAttitude, const Truth& truth,
                Follow& follow, const PilotPlan* sender, Gathered& gathered) {
  const LocalPoint error = minus(shown, truth.position);
  // Horizontal speed only; y is the vertical axis here, as the vertical error taken from error.y
  // shows.
  const double speed = std::hypot(truth.velocity.x, truth.velocity.z);
  // Along the horizontal direction of flight, across it (to the right), and up.
  const LocalPoint ahead = speed > 0
                               ? LocalPoint{truth.velocity.x / speed, 0, truth.velocity.z / speed}
                               : LocalPoint{0, 0, 0};
  // The horizontal unit vector at right angles to ahead. When ahead is zero this is zero too, so a
  // stationary truth puts all horizontal error into neither component.
  const LocalPoint right{-ahead.z, 0, ahead.x};
  const double along = dot(error, ahead);
  gathered.along.push_back(std::abs(along));
  gathered.cross.push_back(std::abs(dot(error, right)));
  gathered.vertical.push_back(std::abs(error.y));
  if (speed >= kLagSpeedFloor) {
    // A shown position behind the truth gives a negative along, hence a positive lag. For example,
    // 5 m behind at 50 m/s gives -(-5)/50 × 1000 = 100 ms.
    const double lag = -along / speed * 1000.0;
    gathered.lag.push_back(std::abs(lag));
    gathered.lagSum += lag;
  }
  gathered.attitude.push_back(degreesBetween(shownAttitude, truth.attitude));
  ++gathered.frames;

  // Steps are judged only between consecutive frames showing the same sender in the slot. A slot
  // handed to another pilot, or just reset, would otherwise count a jump across the map.
  if (follow.sender == sender) {
    const LocalPoint shownStep = minus(shown, follow.shown);
    const double trueStep = length(minus(truth.position, follow.truth));
    // True steps shorter than kMovingMeters count as no motion and are not judged at all. Of the
    // judged steps, a true step of 1 m counts a jump when the shown step exceeds 1.5 m and a stall
    // when it is under 1 mm.
    if (trueStep >= kMovingMeters) {
      ++gathered.steps;
      const double stepLength = length(shownStep);
      if (stepLength < kStillMeters) ++gathered.stalls;
      if (stepLength > kJumpFactor * trueStep) ++gathered.jumps;
      const double velocity = length(truth.velocity);
      // The shown step's component along the full true velocity (vertical included); only a
      // component more than kBackwardToleranceMeters against the direction of flight counts.
      if (velocity > 0 && dot(shownStep, truth.velocity) / velocity < -kBackwardToleranceMeters)
        ++gathered.backward;
    }
  }
  // Updated on every judged frame, so the next step is measured from this frame.
  follow = {sender, shown, truth.position};
}

// The observer's multiplayer aircraft: at each of its frames, every slot as last placed.
Gathered gatherShown(const std::string& observer, const TrackRecord& track,
                     const std::map<std::string, TrackRecord>& tracks, const SlotSender& senderOf,
                     const TangentPlane& frame, double fromWallSeconds) {
  Gathered gathered;
  // The last placement seen for each slot; it holds until a later entry replaces it, so a slot not
  // updated this frame is judged where it was last drawn. The pointers point into track.shown,
  // which must not change meanwhile.
  std::map<int, const ShownPoint*> latest;
  std::map<int, Follow> follows;
  std::size_t next = 0;
  for (const TruePoint& point : track.own) {
    const double now = point.wallSeconds;
    // A merge walk over track.shown, which this loop requires to be ordered by wallSeconds, taking
    // every placement up to this frame.
    for (; next < track.shown.size() && track.shown[next].wallSeconds <= now; ++next)
      latest[track.shown[next].slot] = &track.shown[next];
    // Frames before fromWallSeconds are skipped only after the walk, so placements made earlier
    // still count once judging begins.
    if (now < fromWallSeconds) continue;
    for (const auto& [slot, shown] : latest) {
      Follow& follow = follows[slot];
      // The sender is looked up at the placement's own time, but the truth is taken at the
      // observer's frame time. A slot drawn from a stale placement therefore shows up as lag.
      const PilotPlan* sender = senderOf(observer, slot, shown->wallSeconds);
      const auto senderTrack = sender ? tracks.find(sender->name) : tracks.end();
      const std::optional<Truth> truth =
          senderTrack != tracks.end() ? truthAt(senderTrack->second, now, frame) : std::nullopt;
      if (!truth) {
        // An unknown sender or truth resets the follow, so no step is judged across the gap.
        follow = {};
        continue;
      }
      judgeFrame(frame.toLocal(shown->shown), shown->attitude, *truth, follow, sender, gathered);
    }
  }
  return gathered;
}

// A crew member's own aircraft against its crew's pilot, at each of its frames while the pilot
// flies it.
Gathered gatherOwn(const std::string& member, const TrackRecord& track,
                   const std::map<std::string, TrackRecord>& tracks, const SlotSender& senderOf,
                   const TangentPlane& frame, double fromWallSeconds) {
  Gathered gathered;
  Follow follow;
  for (const TruePoint& point : track.own) {
    if (point.wallSeconds < fromWallSeconds) continue;
    // Slot 0 asks who flies the member's own aircraft at this frame; nullptr until its crew pilot
    // has taken over.
    const PilotPlan* pilot = senderOf(member, 0, point.wallSeconds);
    const auto pilotTrack = pilot ? tracks.find(pilot->name) : tracks.end();
    const std::optional<Truth> truth = pilotTrack != tracks.end()
                                           ? truthAt(pilotTrack->second, point.wallSeconds, frame)
                                           : std::nullopt;
    if (!truth) {
      follow = {};
      continue;
    }
    judgeFrame(frame.toLocal(point.position), point.attitude, *truth, follow, pilot, gathered);
  }
  return gathered;
}

std::string printed(const char* format, auto... values) {
  // Output longer than 511 characters is cut off by snprintf rather than overflowing the buffer.
  char text[512];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string spreadText(const Spread& spread) {
  // Four fixed-width columns that line up under each 24-character figuresHeading column.
  return printed("%5.1f %5.1f %5.1f %6.1f", spread.rms, spread.p95, spread.p99, spread.max);
}

double shareOfSteps(std::size_t count, std::size_t steps) {
  // A percentage of the judged steps. With no steps it returns 0 instead of dividing by zero.
  return steps == 0 ? 0.0 : 100.0 * static_cast<double>(count) / static_cast<double>(steps);
}

}  // namespace

// Taken by value, so sorting never reorders the caller's samples. An empty input gives an all-zero
// Spread with count 0.
Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  double squares = 0;
  for (double value : values) squares += value * value;
  return {values.size(), std::sqrt(squares / static_cast<double>(values.size())),
          nearestRank(values, 0.95), nearestRank(values, 0.99), values.back()};
}

SlotSender sendersFromAnalysis(const Scenario& scenario, const TrackAnalysis& analysis) {
  using Key = std::pair<std::string, int>;
  // Held by shared_ptr so that every copy of the returned function shares the same maps.
  auto shownBy = std::make_shared<std::map<Key, std::map<double, const PilotPlan*>>>();
  auto takenOverAt = std::make_shared<std::map<std::string, double>>();
  for (const Sample& sample : analysis.samples) {
    const PilotPlan* sender = &scenario.pilot(sample.sender);
    if (sample.slot == 0) {
      // For slot 0, only the earliest sample per observer is kept: the moment its own aircraft is
      // first matched as flown by its crew's pilot.
      auto [at, added] = takenOverAt->emplace(sample.observer, sample.wallSeconds);
      if (!added) at->second = std::min(at->second, sample.wallSeconds);
    } else {
      (*shownBy)[{sample.observer, sample.slot}][sample.wallSeconds] = sender;
    }
  }
  // The scenario is captured by reference, which is why the scenario must outlive the function.
  return [&scenario, shownBy, takenOverAt](const std::string& observer, int slot,
                                           double wallSeconds) -> const PilotPlan* {
    if (slot == 0) {
      const auto at = takenOverAt->find(observer);
      return at != takenOverAt->end() && wallSeconds >= at->second
                 ? scenario.crewPilotOf(scenario.pilot(observer))
                 : nullptr;
    }
    const auto positions = shownBy->find({observer, slot});
    if (positions == shownBy->end()) return nullptr;
    // An exact-time lookup. It answers only for the wallSeconds of a matched sample, such as
    // gatherShown passes from the placement's own timestamp; any other instant gives nullptr.
    const auto exact = positions->second.find(wallSeconds);
    return exact != positions->second.end() ? exact->second : nullptr;
  };
}

DisplayQuality displayQuality(const Scenario& scenario,
                              const std::map<std::string, TrackRecord>& tracks,
                              const SlotSender& senderOf, double fromWallSeconds) {
  const TangentPlane frame = commonFrame(scenario);
  DisplayQuality quality;
  // newShown and oldShown split the observers by motionSmoothing, so both ways of drawing can be
  // compared on the same flight.
  Gathered allShown, allOwn, newShown, oldShown;
  for (const auto& [observer, track] : tracks) {
    const Gathered shown = gatherShown(observer, track, tracks, senderOf, frame, fromWallSeconds);
    quality.shownBy[observer] = shown.figures();
    allShown.add(shown);
    (scenario.pilot(observer).motionSmoothing ? newShown : oldShown).add(shown);
    // Own-aircraft figures exist only for observers whose pilot is a crew member.
    if (!scenario.crewPilotOf(scenario.pilot(observer))) continue;
    const Gathered own = gatherOwn(observer, track, tracks, senderOf, frame, fromWallSeconds);
    quality.ownBy[observer] = own.figures();
    allOwn.add(own);
  }
  quality.shown = allShown.figures();
  quality.shownNew = newShown.figures();
  quality.shownOld = oldShown.figures();
  quality.own = allOwn.figures();
  return quality;
}

std::string figuresHeading() {
  return printed("%6s  %-24s  %-24s  %-24s  %-16s  %-11s  %s", "frames", "along rms/p95/p99/max m",
                 "cross rms/p95/p99/max m", "vert rms/p95/p99/max m", "lag mean/p99 ms",
                 "att p99/max", "stall/jump %, back");
}

std::string figuresText(const DisplayFigures& figures) {
  // A zero-frame line still fills the frames column, then explains itself in place of the figures.
  if (figures.frames == 0) return printed("%6d  no aircraft shown with its truth known", 0);
  return printed("%6zu  %s  %s  %s  %6.0f %6.0f ms  %5.1f %5.1f  %5.1f %5.1f %zu", figures.frames,
                 spreadText(figures.alongTrack).c_str(), spreadText(figures.crossTrack).c_str(),
                 spreadText(figures.vertical).c_str(), figures.meanLagMilliseconds,
                 figures.lagMilliseconds.p99, figures.attitudeDegrees.p99,
                 figures.attitudeDegrees.max, shareOfSteps(figures.stallFrames, figures.steps),
                 shareOfSteps(figures.jumpFrames, figures.steps), figures.backwardSteps);
}

std::string tcpText(const Scenario& scenario, const TcpFigures& figures) {
  std::string text;
  for (const PilotPlan& pilot : scenario.pilots) {
    const auto connect = figures.connectSeconds.find(pilot.name);
    text += printed("%-*s connect ", kLabelWidth, pilot.name.c_str());
    // The dash keeps the column width of "%6.1f ms" so pilots without a connect time stay aligned.
    text += connect == figures.connectSeconds.end() ? std::string("     - ms")
                                                    : printed("%6.1f ms", connect->second * 1000);
    const auto delays = figures.chatDelaySeconds.find(pilot.name);
    if (delays == figures.chatDelaySeconds.end()) {
      text += "  chat: none drawn\n";
      continue;
    }
    std::vector<double> sorted = delays->second;
    std::sort(sorted.begin(), sorted.end());
    // Sorting a copy gives the nearest-rank median; the maximum is the sorted vector's last value.
    text += printed("  chat %zu lines: p50 %6.1f ms, max %6.1f ms\n", sorted.size(),
                    nearestRank(sorted, 0.5) * 1000, sorted.back() * 1000);
  }
  if (figures.chatLinesMissed > 0)
    text += printed("(%zu chat deliveries never drawn)\n", figures.chatLinesMissed);
  return text;
}

TcpFigures tcpFigures(const Scenario& scenario, const std::map<std::string, TrackRecord>& tracks) {
  TcpFigures figures;
  for (const auto& [name, track] : tracks) {
    for (const StampedText& action : track.actions) {
      // Only the first "load plug-in" action counts, and only in a track that has own frames. The
      // connect time is that action to the first recorded frame.
      if (action.text != "load plug-in" || track.own.empty()) continue;
      figures.connectSeconds[name] = track.own.front().wallSeconds - action.wallSeconds;
      break;
    }
  }
  for (const ChatLine& line : scenario.chat) {
    const auto typist = tracks.find(line.pilot);
    if (typist == tracks.end()) continue;
    // The first Enter after the line was typed.
    const auto& actions = typist->second.actions;
    // An action of exactly "text " followed by the line; a line never typed leaves typed at end,
    // which the next search keeps at end.
    auto typed = std::find_if(actions.begin(), actions.end(), [&](const StampedText& action) {
      return action.text == "text " + line.text;
    });
    // The search starts at the typed entry itself, so the Enter found is the first at or after
    // typing.
    typed = std::find_if(typed, actions.end(),
                         [](const StampedText& action) { return action.text == "key ENTER"; });
    if (typed == actions.end()) continue;
    // Every track is an observer, the typist's own included, so its echo of its own line is timed
    // too.
    for (const auto& [observer, track] : tracks) {
      const auto drawn = std::find_if(track.firstDrawn.begin(), track.firstDrawn.end(),
                                      [&](const StampedText& text) {
                                        // The line may be drawn inside a longer text such as a
                                        // name prefix; only drawings at or after the Enter count.
                                        return text.wallSeconds >= typed->wallSeconds &&
                                               text.text.find(line.text) != std::string::npos;
                                      });
      if (drawn == track.firstDrawn.end()) {
        // Counted once per line and observer pair, so one line missed by three pilots adds 3.
        ++figures.chatLinesMissed;
        continue;
      }
      figures.chatDelaySeconds[observer].push_back(drawn->wallSeconds - typed->wallSeconds);
    }
  }
  return figures;
}

}  // namespace skyweave::demo
