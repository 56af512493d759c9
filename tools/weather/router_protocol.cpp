/*
 * Turns the router plan, the router's ready report and the per-host counters into one-line JSON
 * and back, with nlohmann's macros mapping each struct field to a key of the same name and each
 * enum value to its name as a string. The encoders dump compactly: any line end inside a string is
 * escaped, so one line always carries one whole document. Every decoder runs through one template
 * that rewraps nlohmann's errors as std::invalid_argument, the one error type that both the router
 * process and the library catch.
 */
#include "router_protocol.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace skyweave::weather {

// A name not in one of these lists does not fail to decode; nlohmann maps it to the first pair's
// value, so an unknown jitter name reads as uniform and an unknown fault kind as natRemap.
NLOHMANN_JSON_SERIALIZE_ENUM(JitterDistribution, {{JitterDistribution::uniform, "uniform"},
                                                  {JitterDistribution::normal, "normal"}})
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Leg, delayMs, jitterMs, jitter, lossPercent, burstEnterPercent,
                                   burstStayPercent, burstLossPercent, duplicatePercent,
                                   reorderPercent, reorderHoldMs, rateKbitPerSecond, queuePackets,
                                   slotMs)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Profile, name, up, down)
NLOHMANN_JSON_SERIALIZE_ENUM(Fault::Kind, {{Fault::Kind::natRemap, "natRemap"},
                                           {Fault::Kind::blackout, "blackout"},
                                           {Fault::Kind::lossBurst, "lossBurst"},
                                           {Fault::Kind::duplicate, "duplicate"},
                                           {Fault::Kind::reorder, "reorder"}})
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Fault, atSeconds, seconds, kind, host, percent, holdMs)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(RouterHost, name, profile, address)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(RouterPlan, hosts, seed, faults)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(RouterReady, error, holders)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(DirectionCounters, forwarded, lost, duplicated, heldBack)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Counters, up, down)

namespace {

// Because the non-defaulting macros are used, every listed key must be present in the document; a
// missing key, a wrong type or broken JSON all surface here as a JSON exception.
template <typename T>
T decode(std::string_view line, const char* what) {
  try {
    return nlohmann::json::parse(line).get<T>();
  } catch (const nlohmann::json::exception& error) {
    // The message names what was being read (plan, router report or counters) before nlohmann's
    // own text.
    throw std::invalid_argument(std::string("unreadable weather ") + what + ": " + error.what());
  }
}

}  // namespace

std::string encodePlan(const RouterPlan& plan) { return nlohmann::json(plan).dump(); }
RouterPlan decodePlan(std::string_view line) { return decode<RouterPlan>(line, "plan"); }
std::string encodeReady(const RouterReady& ready) { return nlohmann::json(ready).dump(); }
RouterReady decodeReady(std::string_view line) {
  return decode<RouterReady>(line, "router report");
}
// The array runs in host order, so index i holds the counters of the plan's i-th host, relays
// first.
std::string encodeCounters(const std::vector<Counters>& counters) {
  return nlohmann::json(counters).dump();
}
std::vector<Counters> decodeCounters(std::string_view line) {
  return decode<std::vector<Counters>>(line, "counters");
}

}  // namespace skyweave::weather
