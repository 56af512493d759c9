// One aircraft's motion as its samples tell it, for the instant a frame shows it. Pure: the
// caller stamps each sample with its own monotonic clock (arrival less the relay's age) and asks
// for the pose of each frame's instant on the same clock.
//
// The motion is a straight-line fit, over the last kFitSeconds of samples, of the Earth-fixed
// place and of the attitude against time, carried forward to the frame's instant for at most
// kCarrySeconds past the newest sample and then held. A new sample's correction is blended in
// over about kBlendSeconds; an error past kSnapMeters, a gap past kGapSeconds or a speed past
// kImpossibleSpeed starts afresh from the new sample. A frame never shows the aircraft moving
// against its direction of motion (a stop after an overshoot holds it where it stands).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "inbound/earth_fixed.h"

namespace skyweave {

struct MotionSample {
  double timeSeconds;      // when it was sampled, on the receiver's clock
  std::uint32_t sequence;  // the relay's, growing by one per relayed report (it wraps)
  EarthFixed place;
  float theta, phi, psi;  // pitch, roll and heading in degrees
};

struct MotionPose {
  EarthFixed place;
  float theta, phi, psi;
};

inline constexpr double kFitSeconds = 0.3;
inline constexpr double kCarrySeconds = 0.5;
inline constexpr double kBlendSeconds = 0.15;
inline constexpr double kSnapMeters = 30.0;
inline constexpr double kGapSeconds = 1.0;
inline constexpr double kImpossibleSpeed = 700.0;  // metres per second
// Some seconds of reports: a datagram is never held back longer.
inline constexpr std::int64_t kReorderedSequences = 256;

enum class SampleTaken { Fitted, Snapped, Late };

class MotionTrack {
 public:
  // Takes a sample arriving at nowSeconds. Late: its sequence is not past the newest taken (a
  // reordered or duplicated datagram); it changes nothing.
  SampleTaken take(const MotionSample& sample, double nowSeconds);
  // The pose to show at nowSeconds (called once per frame, time never going back), or nothing
  // before the first sample.
  std::optional<MotionPose> poseAt(double nowSeconds);
  // Forgets everything: the aircraft left the slot.
  void clear() { *this = MotionTrack(); }
  bool empty() const { return count_ == 0; }
  // A sample with this sequence would be Late: at most kReorderedSequences behind the newest
  // (further back, the slot shows another sender, or the relay started again).
  bool behind(std::uint32_t sequence) const {
    const std::int64_t ahead = static_cast<std::int32_t>(sequence - newest().sequence);
    return count_ > 0 && ahead <= 0 && ahead >= -kReorderedSequences;
  }

 private:
  static constexpr int kHistory = 16;
  // A straight line per coordinate: value = at + rate * (t - time); the angles unwrapped.
  struct Line {
    double time = 0;
    double newestTime = 0;
    bool fitted = false;  // its samples are spread enough in time to tell the rates
    std::array<double, 6> at{};
    std::array<double, 6> rate{};
  };
  const MotionSample& newest() const { return history_[(next_ + kHistory - 1) % kHistory]; }
  void refit();
  std::array<double, 6> modelAt(double timeSeconds) const;
  std::array<double, 6> offsetAt(double timeSeconds) const;

  std::array<MotionSample, kHistory> history_{};
  int next_ = 0;
  int count_ = 0;
  Line line_;
  std::array<double, 6> offset_{};  // shown less the model, at offsetTime_, fading
  double offsetTime_ = 0;
  std::optional<std::array<double, 6>> lastShown_;
  std::array<double, 3> direction_{};  // of motion, while it moves
  bool snapped_ = true;                // the next frame may jump
  bool fitted_ = false;                // the fit has told rates since the track (re)started
};

}  // namespace skyweave
