// The named weather profiles. Each leg is one direction of a pilot's path to the relay; the
// README's weather section gives the public measurements behind every figure.
#include <array>
#include <stdexcept>

#include "weather_network.h"

namespace skyweave::weather {
namespace {

Profile symmetric(std::string name, const Leg& leg) { return Profile{std::move(name), leg, leg}; }

const std::array<Profile, 6>& profiles() {
  static const std::array<Profile, 6> table = [] {
    Leg home{.delayMs = 20, .jitterMs = 5, .lossPercent = 0.5};
    Leg regional{.delayMs = 75, .jitterMs = 11, .lossPercent = 2};
    Leg international{.delayMs = 60, .jitterMs = 11, .lossPercent = 1.5};
    // A home connection's path behind a radio link that loses packets in bursts and sends only in
    // its transmission slots.
    Leg badWifi{.delayMs = 20,
                .jitterMs = 5,
                .burstEnterPercent = 1,
                .burstStayPercent = 25,
                .burstLossPercent = 100,
                .slotMs = 10};
    Leg stress{
        .delayMs = 50, .jitterMs = 25, .lossPercent = 10, .reorderPercent = 2, .reorderHoldMs = 50};
    return std::array<Profile, 6>{symmetric("lan", Leg{}),
                                  symmetric("home", home),
                                  symmetric("regional-p95", regional),
                                  symmetric("international", international),
                                  symmetric("bad-wifi", badWifi),
                                  symmetric("stress", stress)};
  }();
  return table;
}

}  // namespace

const Profile& profileNamed(std::string_view name) {
  for (const Profile& profile : profiles()) {
    if (profile.name == name) return profile;
  }
  std::string known;
  for (const Profile& profile : profiles()) known += (known.empty() ? "" : ", ") + profile.name;
  throw std::invalid_argument("unknown weather profile \"" + std::string(name) +
                              "\" (known: " + known + ")");
}

std::vector<std::string> profileNames() {
  std::vector<std::string> names;
  for (const Profile& profile : profiles()) names.push_back(profile.name);
  return names;
}

}  // namespace skyweave::weather
