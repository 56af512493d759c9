#include "inbound/motion_track.h"

#include <algorithm>
#include <cmath>

namespace skyweave {
namespace {

// The coordinates of a pose: Earth-fixed x, y, z, then pitch, roll and heading.
constexpr int kPlace = 3;
constexpr int kCoordinates = 6;
using Values = std::array<double, kCoordinates>;

// A correction fades by e every kBlendSeconds / 3: all but 5% of it is in after kBlendSeconds.
constexpr double kBlendTimeConstant = kBlendSeconds / 3.0;
// Slower than this the aircraft is taken to stand: its direction of motion is the last it had.
constexpr double kMovingSpeed = 0.5;
// Samples closer in time than this tell no speed: the times carry the network's jitter.
constexpr double kLeastSpacingSeconds = 0.05;
// The least spread of sample times (sum of squares about their mean) that tells a speed: three
// samples of one report interval apart.
constexpr double kLeastSpreadSeconds2 = 1.5e-3;

double wrapped180(double degrees) {
  return degrees - 360.0 * std::floor((degrees + 180.0) / 360.0);
}

Values valuesOf(const MotionSample& sample) {
  return {sample.place.x, sample.place.y, sample.place.z, sample.theta, sample.phi, sample.psi};
}

double distance(const Values& a, const Values& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// a less b, the angles the short way round.
Values difference(const Values& a, const Values& b) {
  Values d{};
  for (int i = 0; i < kCoordinates; ++i) {
    d[i] = i < kPlace ? a[i] - b[i] : wrapped180(a[i] - b[i]);
  }
  return d;
}

}  // namespace

SampleTaken MotionTrack::take(const MotionSample& sample, double nowSeconds) {
  if (behind(sample.sequence)) return SampleTaken::Late;
  const Values taken = valuesOf(sample);
  // Far from the newest's sequence either way: a sequence of its own (another sender's, or a
  // relay that started again).
  bool snap = count_ == 0 || std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(
                                 sample.sequence - newest().sequence))) > kReorderedSequences;
  std::optional<Values> shownBefore;
  if (!snap) {
    const double apartSeconds = sample.timeSeconds - newest().timeSeconds;
    const double step = distance(taken, valuesOf(newest()));
    snap = apartSeconds > kGapSeconds ||
           step / std::max(apartSeconds, kLeastSpacingSeconds) > kImpossibleSpeed ||
           distance(taken, modelAt(sample.timeSeconds)) > kSnapMeters;
    shownBefore = modelAt(nowSeconds);
    const Values offset = offsetAt(nowSeconds);
    for (int i = 0; i < kCoordinates; ++i) (*shownBefore)[i] += offset[i];
  }
  if (snap) {
    count_ = 0;
    next_ = 0;
    fitted_ = false;
  }
  history_[next_] = sample;
  next_ = (next_ + 1) % kHistory;
  count_ = std::min(count_ + 1, kHistory);
  refit();
  offset_ = {};
  offsetTime_ = nowSeconds;
  if (snap) {
    snapped_ = true;
    return SampleTaken::Snapped;
  }
  // Until a fresh track has a speed there is nothing to blend from: it moves with the fit.
  if (!fitted_) {
    fitted_ = line_.fitted;
    return SampleTaken::Fitted;
  }
  // The shown aircraft goes on from where it was shown, and fades into the new fit.
  offset_ = difference(*shownBefore, modelAt(nowSeconds));
  if (std::hypot(offset_[0], offset_[1], offset_[2]) > kSnapMeters) {
    offset_ = {};
    snapped_ = true;
    return SampleTaken::Snapped;
  }
  return SampleTaken::Fitted;
}

// Least squares over the samples of the last kFitSeconds (at least the newest two, when they
// are no further apart than a gap), the angles unwrapped around the newest sample's.
void MotionTrack::refit() {
  const MotionSample& last = newest();
  const Values lastValues = valuesOf(last);
  double newestTime = last.timeSeconds;
  struct Point {
    double time;
    Values values;
  };
  std::array<Point, kHistory> points;
  int used = 0;
  for (int back = 0; back < count_; ++back) {
    const MotionSample& sample = history_[(next_ + kHistory - 1 - back) % kHistory];
    if (back >= 2 && sample.timeSeconds < last.timeSeconds - kFitSeconds) break;
    Values values = valuesOf(sample);
    for (int i = kPlace; i < kCoordinates; ++i) {
      values[i] = lastValues[i] + wrapped180(values[i] - lastValues[i]);
    }
    points[used++] = {sample.timeSeconds, values};
    newestTime = std::max(newestTime, sample.timeSeconds);
  }
  Line line;
  line.newestTime = newestTime;
  double timeSpread = 0;
  for (int p = 0; p < used; ++p) line.time += points[p].time / used;
  for (int i = 0; i < kCoordinates; ++i) {
    double mean = 0;
    for (int p = 0; p < used; ++p) mean += points[p].values[i] / used;
    double spread = 0;
    double together = 0;
    for (int p = 0; p < used; ++p) {
      const double dt = points[p].time - line.time;
      spread += dt * dt;
      together += dt * (points[p].values[i] - mean);
    }
    timeSpread = spread;
    line.at[i] = mean;
    line.rate[i] = together / std::max(spread, kLeastSpreadSeconds2);
  }
  line.fitted = timeSpread >= kLeastSpreadSeconds2;
  line_ = line;
}

// The fit at the instant, carried at most kCarrySeconds past the newest sample.
Values MotionTrack::modelAt(double timeSeconds) const {
  const double at = std::min(timeSeconds, line_.newestTime + kCarrySeconds);
  Values values{};
  for (int i = 0; i < kCoordinates; ++i) {
    values[i] = line_.at[i] + line_.rate[i] * (at - line_.time);
  }
  return values;
}

Values MotionTrack::offsetAt(double timeSeconds) const {
  const double fade = std::exp(-std::max(0.0, timeSeconds - offsetTime_) / kBlendTimeConstant);
  Values offset = offset_;
  for (double& value : offset) value *= fade;
  return offset;
}

std::optional<MotionPose> MotionTrack::poseAt(double nowSeconds) {
  if (count_ == 0) return std::nullopt;
  Values shown = modelAt(nowSeconds);
  const Values offset = offsetAt(nowSeconds);
  for (int i = 0; i < kCoordinates; ++i) shown[i] += offset[i];

  const double speed = std::hypot(line_.rate[0], line_.rate[1], line_.rate[2]);
  if (speed > kMovingSpeed && nowSeconds <= line_.newestTime + kCarrySeconds) {
    for (int i = 0; i < kPlace; ++i) direction_[i] = line_.rate[i] / speed;
  }
  if (lastShown_ && !snapped_) {
    double along = 0;
    for (int i = 0; i < kPlace; ++i) along += (shown[i] - (*lastShown_)[i]) * direction_[i];
    if (along < 0) {
      for (int i = 0; i < kPlace; ++i) shown[i] -= along * direction_[i];
    }
  }
  lastShown_ = shown;
  snapped_ = false;
  const auto degrees = [](double value) { return static_cast<float>(wrapped180(value)); };
  float psi = degrees(shown[5]);
  if (psi < 0) psi += 360.0f;
  return MotionPose{{shown[0], shown[1], shown[2]}, degrees(shown[3]), degrees(shown[4]), psi};
}

}  // namespace skyweave
