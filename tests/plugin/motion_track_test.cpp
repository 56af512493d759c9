// The motion model fed as the plug-in feeds it: a sender's samples every report, delayed by a
// jittery network, read by a receiver at its frames and stamped with arrival less the relay's
// age, and a pose asked for every frame. Each case flies a known path and measures the shown
// aircraft against where it truly is at the same instant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "inbound/motion_track.h"

namespace skyweave {
namespace {

constexpr double kReportSeconds = 1.0 / 33;
constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kLegSeconds = 0.020;  // each way, the least; jitter adds up to kJitter
constexpr double kJitterSeconds = 0.005;
constexpr double kRadiansPerDegree = std::numbers::pi / 180;

// A path in metres east, north and up from a point, with the heading flown.
struct Truth {
  double east, north, up, headingDeg, bankDeg;
};
using Path = std::function<Truth(double)>;

EarthFixed placeOf(const Truth& t) {
  constexpr double kEarthRadius = 6371000.0;
  const double latitude = 47.0 + t.north / kEarthRadius / kRadiansPerDegree;
  const double longitude =
      8.0 + t.east / (kEarthRadius * std::cos(47.0 * kRadiansPerDegree)) / kRadiansPerDegree;
  // As the wire carries them: degrees in single precision, and the elevation.
  return earthFixedOf({static_cast<float>(latitude), static_cast<float>(longitude), 500 + t.up});
}
EarthFixed exactPlaceOf(const Truth& t) {
  constexpr double kEarthRadius = 6371000.0;
  return earthFixedOf(
      {47.0 + t.north / kEarthRadius / kRadiansPerDegree,
       8.0 + t.east / (kEarthRadius * std::cos(47.0 * kRadiansPerDegree)) / kRadiansPerDegree,
       500 + t.up});
}

double apart(const EarthFixed& a, const EarthFixed& b) {
  return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

// How the datagrams go: each report's fate, and the receiver's clock.
struct Network {
  bool duplicate = false;                // every datagram comes twice
  int swapEvery = 0;                     // every n-th datagram comes after the next one
  double lostFrom = -1, lostUntil = -1;  // reports sampled in this span are lost
  double clockRate = 1.0;                // the receiver's clock against true time
  double clockOffset = 0;                // its reading at true time 0
};

struct Flight {
  std::vector<double> errors;      // per frame after the first second, metres
  std::vector<EarthFixed> shown;   // per frame
  std::vector<double> frameTimes;  // true time of each frame
  int backwardSteps = 0;
};

Flight fly(const Path& path, double seconds, const Network& network = {}) {
  struct Datagram {
    double arrival;  // true time
    MotionSample sample;
  };
  std::vector<Datagram> datagrams;
  std::uint32_t sequence = 100;
  unsigned random = 12345;
  const auto jitter = [&random] {
    random = random * 1103515245u + 12345u;
    return kJitterSeconds * ((random >> 8) & 0xffff) / 65535.0;
  };
  int index = 0;
  for (double t = 0; t < seconds; t += kReportSeconds, ++index) {
    const Truth truth = path(t);
    const double delay = 2 * kLegSeconds + jitter() + jitter();
    if (t >= network.lostFrom && t < network.lostUntil) continue;
    MotionSample sample{0,
                        ++sequence,
                        placeOf(truth),
                        2.0f,
                        static_cast<float>(truth.bankDeg),
                        static_cast<float>(std::fmod(truth.headingDeg + 360, 360))};
    double arrival = t + delay;
    if (network.swapEvery && index % network.swapEvery == 0) arrival += kReportSeconds + 0.015;
    datagrams.push_back({arrival, sample});
    if (network.duplicate) datagrams.push_back({arrival + 0.002, sample});
  }
  std::stable_sort(datagrams.begin(), datagrams.end(),
                   [](const Datagram& a, const Datagram& b) { return a.arrival < b.arrival; });

  const auto clock = [&](double trueTime) {
    return network.clockOffset + trueTime * network.clockRate;
  };
  MotionTrack track;
  Flight flight;
  std::size_t next = 0;
  double previousRead = 0;
  for (double frame = 0; frame < seconds; frame += kFrameSeconds) {
    const double now = clock(frame);
    // Read at the frame: arrived some time since the last read, taken as midway.
    const double arrival = now - (now - clock(previousRead)) / 2;
    for (; next < datagrams.size() && datagrams[next].arrival <= frame; ++next) {
      MotionSample sample = datagrams[next].sample;
      sample.timeSeconds = arrival - 2 * kLegSeconds;  // the relay's age: the least delays
      track.take(sample, now);
    }
    previousRead = frame;
    const auto pose = track.poseAt(now);
    if (!pose) continue;
    const Truth truth = path(frame);
    if (!flight.shown.empty()) {
      const Truth ahead = path(frame + 0.01);
      const EarthFixed here = exactPlaceOf(truth), there = exactPlaceOf(ahead);
      const double length = apart(here, there);
      if (length > 1e-4) {
        const EarthFixed& last = flight.shown.back();
        const double along = ((pose->place.x - last.x) * (there.x - here.x) +
                              (pose->place.y - last.y) * (there.y - here.y) +
                              (pose->place.z - last.z) * (there.z - here.z)) /
                             length;
        if (along < -1e-3) ++flight.backwardSteps;
      }
    }
    flight.shown.push_back(pose->place);
    flight.frameTimes.push_back(frame);
    if (frame >= 1.0) flight.errors.push_back(apart(pose->place, exactPlaceOf(truth)));
  }
  return flight;
}

double rms(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v * v;
  return std::sqrt(sum / values.size());
}
double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * (values.size() - 1))];
}

constexpr double kCruise = 128.0;  // 250 kt

Truth straight(double t) { return {kCruise * t, 0, 0, 90, 0}; }
Truth standardRateTurn(double t) {
  const double rate = 3 * kRadiansPerDegree;
  const double radius = kCruise / rate;
  return {radius * std::sin(rate * t), radius * (1 - std::cos(rate * t)), 0, 90 - 3 * t, -25};
}
Truth climb(double t) { return {kCruise * t, 0, 10 * t, 90, 0}; }
// Descending at 3.5 m/s, flared from 2 s to touch down at 5 s, then braking at 2 m/s^2.
Truth flareAndTouchdown(double t) {
  const double height = t < 2 ? 3.5 * 1.5 + 3.5 * (2 - t) : t < 5 ? 3.5 * (5 - t) * (5 - t) / 6 : 0;
  const double run = t < 5 ? 70 * t : 70 * 5 + 70 * (t - 5) - (t - 5) * (t - 5);
  return {run, 0, height, 90, 0};
}
// Taxiing at 10 m/s, braking at 2 m/s^2 from 3 s to a stop at 8 s, then parked.
Truth taxiAndStop(double t) {
  const double moving = std::min(t, 3.0) * 10;
  const double braking = std::clamp(t - 3, 0.0, 5.0);
  return {moving + 10 * braking - braking * braking, 0, 0, 90, 0};
}
Truth teleport(double t) { return {kCruise * t + (t >= 5 ? 5000 : 0), 0, 0, 90, 0}; }

TEST(MotionTrack, ShowsTheAircraftWhereItIsAtTheFramesInstant) {
  struct Case {
    const char* name;
    Path path;
    Network network;
    double rmsMeters, p99Meters;
  };
  const Case cases[] = {
      {"straight flight", straight, {}, 1.0, 2.0},
      {"standard-rate turn", standardRateTurn, {}, 1.0, 2.5},
      {"climb", climb, {}, 1.0, 2.0},
      {"flare and touchdown", flareAndTouchdown, {}, 1.0, 2.5},
      {"taxi and stop", taxiAndStop, {}, 0.3, 0.8},
      {"every datagram twice", straight, {.duplicate = true}, 1.0, 2.0},
      {"every fifth datagram behind the next", straight, {.swapEvery = 5}, 1.0, 2.0},
      {"the receiver's clock 100 ppm fast, days ahead",
       straight,
       {.clockRate = 1.0001, .clockOffset = 3.2e5},
       1.0,
       2.0},
  };
  for (const Case& c : cases) {
    const Flight flight = fly(c.path, 12, c.network);
    EXPECT_LE(rms(flight.errors), c.rmsMeters) << c.name;
    EXPECT_LE(percentile(flight.errors, 0.99), c.p99Meters) << c.name;
    EXPECT_EQ(flight.backwardSteps, 0) << c.name;
  }
}

TEST(MotionTrack, DuplicatesAndLateSamplesChangeNothing) {
  const Flight once = fly(straight, 6);
  const Flight twice = fly(straight, 6, {.duplicate = true});
  ASSERT_EQ(once.shown.size(), twice.shown.size());
  for (std::size_t i = 0; i < once.shown.size(); ++i) {
    ASSERT_EQ(apart(once.shown[i], twice.shown[i]), 0.0) << "frame " << i;
  }
  MotionTrack track;
  const MotionSample sample{0, 7, placeOf(straight(0)), 0, 0, 90};
  EXPECT_EQ(track.take(sample, 0.05), SampleTaken::Snapped);
  EXPECT_EQ(track.take(sample, 0.06), SampleTaken::Late);
  MotionSample older = sample;
  older.sequence = 6;
  EXPECT_EQ(track.take(older, 0.07), SampleTaken::Late);
  // Far from the newest either way, a sequence is another sender's (or a relay's new count): the
  // track starts afresh with it.
  MotionSample another = sample;
  another.sequence = 7 - 1000;
  EXPECT_EQ(track.take(another, 0.08), SampleTaken::Snapped);
  another.sequence = 5000;
  EXPECT_EQ(track.take(another, 0.09), SampleTaken::Snapped);
}

TEST(MotionTrack, AStoppedAircraftStandsStill) {
  const Flight flight = fly(taxiAndStop, 12);
  for (std::size_t i = 1; i < flight.shown.size(); ++i) {
    if (flight.frameTimes[i] < 8.6) continue;
    EXPECT_LT(apart(flight.shown[i], flight.shown[i - 1]), 0.01) << flight.frameTimes[i];
  }
}

TEST(MotionTrack, ATeleportSnapsAtOnce) {
  const Flight flight = fly(teleport, 8);
  for (std::size_t i = 0; i < flight.shown.size(); ++i) {
    const double t = flight.frameTimes[i];
    const double error = apart(flight.shown[i], exactPlaceOf(teleport(t)));
    // The first sample after the jump arrives within 0.1 s and is shown at once, never a frame
    // between the two places; its speed is known again three samples on.
    if (t >= 5.3) {
      EXPECT_LT(error, 2.0) << t;
    } else if (t >= 5) {
      EXPECT_TRUE(error < kSnapMeters || std::fabs(error - 5000) < kSnapMeters)
          << t << ": " << error;
    }
  }
}

TEST(MotionTrack, AGapIsCarriedHalfASecondThenHeldThenSnapped) {
  const Flight flight = fly(straight, 10, {.lostFrom = 4.0, .lostUntil = 6.0});
  double lastSampleArrives = 4.0 + 2 * kLegSeconds;
  for (std::size_t i = 1; i < flight.shown.size(); ++i) {
    const double t = flight.frameTimes[i];
    const double step = apart(flight.shown[i], flight.shown[i - 1]);
    if (t > lastSampleArrives + kCarrySeconds + 0.05 && t < 6.0) {
      EXPECT_LT(step, 0.01) << "held at " << t;
    }
    if (t > 6.3) {
      EXPECT_LT(apart(flight.shown[i], exactPlaceOf(straight(t))), 2.0) << t;
    }
  }
}

TEST(EarthFixed, RoundTripsWithinAMillimetre) {
  for (const Geodetic place : {Geodetic{47.5, 8.25, 500}, Geodetic{-33.9, 151.2, 11000},
                               Geodetic{89.9, -120, 3000}, Geodetic{0, 180, -50}}) {
    const Geodetic back = geodeticOf(earthFixedOf(place));
    EXPECT_LT(apart(earthFixedOf(back), earthFixedOf(place)), 1e-3);
    EXPECT_NEAR(back.elevationMeters, place.elevationMeters, 1e-3);
  }
}

}  // namespace
}  // namespace skyweave
