/*
 * Matches what each pilot's simulator showed against the senders' true tracks in one tangent
 * plane, and reduces the matches to latency and error figures. analyseTracks projects each
 * sender's true frames, and their single-precision reported form, into the common frame. Then for
 * each observer it runs matchShownAircraft over the multiplayer aircraft and, for a crew member,
 * matchCrewAircraft over its own aircraft. Both search a wall-clock window of sender frames by
 * binary search, so each sender's wallSeconds must ascend. The observer's motionSmoothing chooses
 * between the nearest-frame rule and the nearest-path rule. The remaining functions summarise
 * samples or interpolate a track at a given time.
 */
#include "track_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace skyweave::demo {
namespace {

using simhost::LocalPoint;
using simhost::TangentPlane;

double between(const LocalPoint& a, const LocalPoint& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                   (a.z - b.z) * (a.z - b.z));
}

// A report carries latitude, longitude and elevation in single precision.
Geodetic asReported(const Geodetic& position) {
  // Rounding each coordinate through float reproduces what a report carries, so shown positions
  // without smoothing can match within a metre. Near 10 degrees a float step is about 1e-6
  // degrees, roughly 0.1 m of longitude at the equator.
  return {static_cast<float>(position.latitude), static_cast<float>(position.longitude),
          static_cast<float>(position.elevation)};
}

// A sender's frames in the common frame: where it truly was, and where its report put it.
struct SenderFrames {
  // Points into the scenario's pilot list. Match objects in turn point into the senders map, so
  // neither may change while matching runs.
  const PilotPlan* pilot;
  std::vector<double> wallSeconds;
  std::vector<LocalPoint> truth, reported;
};

SenderFrames senderFrames(const PilotPlan& pilot, const TrackRecord& track,
                          const TangentPlane& frame) {
  // The three vectors run in parallel, one entry per frame of the sender's track.
  SenderFrames frames{&pilot, {}, {}, {}};
  for (const TruePoint& point : track.own) {
    frames.wallSeconds.push_back(point.wallSeconds);
    frames.truth.push_back(frame.toLocal(point.position));
    frames.reported.push_back(frame.toLocal(asReported(point.position)));
  }
  return frames;
}

struct Match {
  // Stays null while no frame has been found. distance then remains infinite, so every tolerance
  // check rejects the point and sampleOf never receives a null sender.
  const SenderFrames* sender = nullptr;
  std::size_t frame = 0;
  double distance = std::numeric_limits<double>::infinity();
  bool onPath = false;  // distance is to the sender's true path, not to a reported position
};

// The nearest frame within the window before wallSeconds; the earliest of equally near ones.
void nearestFrame(const SenderFrames& sender, const std::vector<LocalPoint>& positions,
                  const LocalPoint& target, double wallSeconds, Match& best) {
  const auto& times = sender.wallSeconds;
  // The window is [wallSeconds - 5, wallSeconds]: a point shown at 100.0 s is tried only against
  // frames stamped 95.0 to 100.0 s inclusive, so it is never explained by a later frame.
  auto first = std::lower_bound(times.begin(), times.end(), wallSeconds - kMatchWindowSeconds);
  const auto last = std::upper_bound(times.begin(), times.end(), wallSeconds);
  for (auto it = first; it != last; ++it) {
    const std::size_t index = static_cast<std::size_t>(it - times.begin());
    const double distance = between(positions[index], target);
    // The comparison is strictly less, so the earliest of equally near frames wins. Because best
    // is shared across senders, a later sender must be strictly nearer to take over. onPath stays
    // false here.
    if (distance < best.distance) best = {&sender, index, distance};
  }
}

// The distance from target to the stretch from a to b.
double toStretch(const LocalPoint& a, const LocalPoint& b, const LocalPoint& target) {
  const LocalPoint ab{b.x - a.x, b.y - a.y, b.z - a.z};
  const double length2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
  // along is target's projection onto a→b as a fraction of its length, clamped to the stretch. For
  // a=(0,0,0), b=(10,0,0) and target=(4,3,0), along is 0.4 and the distance is 3. A zero-length
  // stretch keeps 0 and measures to a.
  double along = 0;
  if (length2 > 0) {
    along = ((target.x - a.x) * ab.x + (target.y - a.y) * ab.y + (target.z - a.z) * ab.z) / length2;
    along = std::clamp(along, 0.0, 1.0);
  }
  return between({a.x + along * ab.x, a.y + along * ab.y, a.z + along * ab.z}, target);
}

// As nearestFrame, against the stretches of the sender's true path between its frames, up to
// kPlacedLeadSeconds after wallSeconds: a placed aircraft may be shown a little ahead.
void nearestOnPath(const SenderFrames& sender, const LocalPoint& target, double wallSeconds,
                   Match& best) {
  const auto& times = sender.wallSeconds;
  auto first = std::lower_bound(times.begin(), times.end(), wallSeconds - kMatchWindowSeconds);
  // The window runs kPlacedLeadSeconds past the display time: at 100.0 s, frames 95.0 to 100.5 s
  // are tried. Each frame stands for the stretch ending at it, and the first frame is a
  // zero-length stretch.
  const auto last = std::upper_bound(times.begin(), times.end(), wallSeconds + kPlacedLeadSeconds);
  for (auto it = first; it != last; ++it) {
    const std::size_t index = static_cast<std::size_t>(it - times.begin());
    const std::size_t from = index == 0 ? 0 : index - 1;
    const double distance = toStretch(sender.truth[from], sender.truth[index], target);
    if (distance < best.distance) best = {&sender, index, distance, true};
  }
}

Sample sampleOf(const std::string& observer, int slot, double wallSeconds, const Geodetic& shown,
                const LocalPoint& shownLocal, const Match& match) {
  // Latency is the observer's time minus the matched frame's time. A path match may end up to 0.5
  // s later, making it negative. A path match's distance is used as the error directly; otherwise
  // the error is recomputed from the shown position to the unrounded truth.
  return {observer,
          match.sender->pilot->name,
          slot,
          wallSeconds,
          wallSeconds - match.sender->wallSeconds[match.frame],
          match.onPath ? match.distance : between(shownLocal, match.sender->truth[match.frame]),
          shown};
}

// The observer's multiplayer aircraft: each shown position against every other sender.
void matchShownAircraft(const std::string& observer, bool placed, const TrackRecord& track,
                        const std::map<std::string, SenderFrames>& senders,
                        const TangentPlane& frame, TrackAnalysis& analysis) {
  for (const ShownPoint& point : track.shown) {
    // A record below the threshold is logged with its distance from the observer's own
    // interpolated position, or 0 when the observer's track does not cover that time. It is never
    // matched against senders.
    if (point.reported.elevation < kOutOfSightBelowMeters) {
      const std::optional<Geodetic> own = positionAt(track, point.wallSeconds);
      analysis.outOfSight.push_back(
          {observer, point.slot, point.wallSeconds, own ? distanceMeters(*own, point.shown) : 0.0});
      continue;
    }
    const LocalPoint reported = frame.toLocal(point.reported);
    // Shown for an instant after every sender's log ended (carried on from its last report):
    // where it truly was then is not known.
    if (placed && std::none_of(senders.begin(), senders.end(), [&](const auto& sender) {
          return sender.first != observer && !sender.second.wallSeconds.empty() &&
                 sender.second.wallSeconds.back() >= point.wallSeconds;
        }))
      continue;
    // One Match is shared across all senders other than the observer, so the point is credited to
    // whichever sender came nearest.
    Match best;
    for (const auto& [name, sender] : senders) {
      if (name == observer) continue;
      if (placed)
        nearestOnPath(sender, reported, point.wallSeconds, best);
      else
        nearestFrame(sender, sender.reported, reported, point.wallSeconds, best);
    }
    // Beyond the tolerance (1 m to a report position, 5 m to a path), or with no frame in the
    // window at all (infinite distance), the point is unexplained and keeps its reported position.
    if (best.distance > (placed ? kPlacedMatchToleranceMeters : kMatchToleranceMeters)) {
      analysis.unexplained.push_back({observer, point.slot, point.wallSeconds, point.reported});
      continue;
    }
    analysis.samples.push_back(sampleOf(observer, point.slot, point.wallSeconds, point.shown,
                                        frame.toLocal(point.shown), best));
  }
}

// A crew member's own aircraft against its crew's pilot: each frame that moved it, from the
// first that the pilot's track explains.
void matchCrewAircraft(const std::string& member, bool placed, const TrackRecord& track,
                       const SenderFrames& pilot, const TangentPlane& frame,
                       TrackAnalysis& analysis) {
  // Becomes true on the first frame the crew's pilot explains and never turns back. Mismatches
  // before that are dropped, since the member still flies its own pattern; mismatches after it
  // count as unexplained.
  bool takenOver = false;
  // The loop starts at 1 to compare each frame with the one before, and frames that did not move
  // are skipped. A track of 0 or 1 frames yields nothing.
  for (std::size_t i = 1; i < track.own.size(); ++i) {
    const TruePoint& point = track.own[i];
    const Geodetic& before = track.own[i - 1].position;
    if (point.position.latitude == before.latitude &&
        point.position.longitude == before.longitude &&
        point.position.elevation == before.elevation)
      continue;
    // The member's logged position is compared against the pilot's unrounded truth, not its
    // float-rounded reports.
    const LocalPoint shown = frame.toLocal(point.position);
    Match best;
    if (placed)
      nearestOnPath(pilot, shown, point.wallSeconds, best);
    else
      nearestFrame(pilot, pilot.truth, shown, point.wallSeconds, best);
    if (best.distance <= (placed ? kPlacedMatchToleranceMeters : kMatchToleranceMeters)) {
      takenOver = true;
      analysis.samples.push_back(
          sampleOf(member, 0, point.wallSeconds, point.position, shown, best));
    } else if (takenOver) {
      analysis.unexplained.push_back({member, 0, point.wallSeconds, point.position});
    }
  }
}

}  // namespace

TangentPlane commonFrame(const Scenario& scenario) {
  // A plain average of the pattern centres: centres at longitude 10 and 12 give 11. The divisor is
  // at least 1, so an empty scenario gives a plane at 0,0 instead of dividing by zero.
  double latitude = 0, longitude = 0;
  for (const PilotPlan& pilot : scenario.pilots) {
    latitude += pilot.centreLatitude;
    longitude += pilot.centreLongitude;
  }
  const double count = static_cast<double>(std::max<std::size_t>(scenario.pilots.size(), 1));
  return TangentPlane(latitude / count, longitude / count);
}

TrackAnalysis analyseTracks(const Scenario& scenario,
                            const std::map<std::string, TrackRecord>& tracks) {
  const TangentPlane frame = commonFrame(scenario);
  std::map<std::string, SenderFrames> senders;
  for (const PilotPlan& pilot : scenario.pilots) {
    // Only pilots that show their own aircraft and have a track become senders.
    const auto track = tracks.find(pilot.name);
    if (pilot.showsOwnAircraft() && track != tracks.end())
      senders.emplace(pilot.name, senderFrames(pilot, track->second, frame));
  }
  TrackAnalysis analysis;
  for (const auto& [observer, track] : tracks) {
    // Each observer is matched by its own display's rule: path matching when motionSmoothing is
    // set.
    const bool placed = scenario.pilot(observer).motionSmoothing;
    matchShownAircraft(observer, placed, track, senders, frame, analysis);
    // A crew member is compared with its crew's pilot only when that pilot is a sender.
    const PilotPlan* crewPilot = scenario.crewPilotOf(scenario.pilot(observer));
    if (crewPilot && senders.contains(crewPilot->name))
      matchCrewAircraft(observer, placed, track, senders.at(crewPilot->name), frame, analysis);
  }
  return analysis;
}

LatencyFigures latencyFigures(const std::vector<Sample>& samples) {
  std::vector<double> latencies;
  for (const Sample& sample : samples) latencies.push_back(sample.latencySeconds);
  if (latencies.empty()) return {};
  std::sort(latencies.begin(), latencies.end());
  // Nearest rank: index ceil(fraction × n), clamped to 1..n, then made 0-based. With 10 latencies,
  // p50 is the 5th smallest and p99 the 10th; with a single latency, both are that value.
  auto rank = [&](double fraction) {
    const auto index =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(latencies.size())));
    return latencies[std::clamp<std::size_t>(index, 1, latencies.size()) - 1];
  };
  return {latencies.size(), rank(0.5), rank(0.99), latencies.back()};
}

double largestErrorMeters(const std::vector<Sample>& samples) {
  double largest = 0;
  // Returns 0 when there are no samples.
  for (const Sample& sample : samples) largest = std::max(largest, sample.errorMeters);
  return largest;
}

std::optional<FramesAround> framesAround(const TrackRecord& track, double wallSeconds) {
  const auto& own = track.own;
  // after is the first frame at or past wallSeconds. A time before the first frame or after the
  // last gives nothing; a time exactly on the first frame gives that frame twice with share 0.
  const auto after = std::lower_bound(
      own.begin(), own.end(), wallSeconds,
      [](const TruePoint& point, double wall) { return point.wallSeconds < wall; });
  if (after == own.end() || (after == own.begin() && after->wallSeconds > wallSeconds))
    return std::nullopt;
  if (after->wallSeconds == wallSeconds || after == own.begin())
    return FramesAround{*after, *after, 0.0};
  // Here before lies strictly before the time and after strictly after it, so the gap is positive.
  // Frames at 10.0 and 10.2 s with a time of 10.05 s give a share of 0.25.
  const TruePoint& before = *(after - 1);
  return FramesAround{
      before, *after,
      (wallSeconds - before.wallSeconds) / (after->wallSeconds - before.wallSeconds)};
}

std::optional<Geodetic> positionAt(const TrackRecord& track, double wallSeconds) {
  const std::optional<FramesAround> around = framesAround(track, wallSeconds);
  if (!around) return std::nullopt;
  // Each coordinate is interpolated linearly: with a share of 0.25, elevations of 100 and 140 give
  // 110.
  auto mix = [share = around->share](double a, double b) { return a + share * (b - a); };
  const Geodetic& a = around->before.position;
  const Geodetic& b = around->after.position;
  return Geodetic{mix(a.latitude, b.latitude), mix(a.longitude, b.longitude),
                  mix(a.elevation, b.elevation)};
}

double distanceMeters(const Geodetic& a, const Geodetic& b) {
  // The plane is centred on a, so the result is the length of b's local vector measured from a.
  const TangentPlane plane(a.latitude, a.longitude);
  return between(plane.toLocal(a), plane.toLocal(b));
}

}  // namespace skyweave::demo
