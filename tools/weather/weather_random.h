// The weather's random numbers: one stream per leg, drawn from the network's seed, so that a seed
// and the same packets give the same fates on every machine (std's distributions differ between
// standard libraries, so the draws are ours).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace skyweave::weather {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // splitmix64: a full-period 64-bit generator that also serves to derive seeds.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // True with the given chance in percent.
  bool chance(double percent) { return uniform() * 100.0 < percent; }
  // Standard normal, cut at `limit` deviations either side (drawn again beyond it).
  double normal(double limit) {
    for (;;) {
      const double u1 = 1.0 - uniform();  // in (0, 1], so the logarithm is finite
      const double u2 = uniform();
      const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
      if (std::fabs(z) <= limit) return z;
    }
  }

 private:
  std::uint64_t state_;
};

// A seed of its own for each part of the network, derived from the network's seed.
inline std::uint64_t deriveSeed(std::uint64_t seed, std::uint64_t part) {
  Random mixer(seed ^ (part * 0xd1b54a32d192ed03ULL));
  return mixer.next();
}

}  // namespace skyweave::weather
