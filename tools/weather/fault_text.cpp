/*
 * Parses a comma-separated key=value fault into a Fault. Each pair is split at its first '=' and
 * dispatched by its key. Numbers go through numberIn, which requires the whole value to be a
 * finite non-negative decimal. A repeated key overwrites the earlier value. Kind, host and at are
 * required; the other fields keep the Fault's defaults.
 */
#include "fault_text.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace skyweave::weather {
namespace {

double numberIn(std::string_view key, std::string_view value) {
  double number = 0;
  // from_chars accepts no leading spaces or '+', and the end check rejects trailing text such as
  // "5s". The values "inf" and "nan" parse but fail isfinite.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number) ||
      number < 0) {
    throw std::invalid_argument("fault " + std::string(key) + " \"" + std::string(value) +
                                "\" is not a non-negative number");
  }
  return number;
}

Fault::Kind kindNamed(std::string_view name) {
  if (name == "natRemap") return Fault::Kind::natRemap;
  if (name == "blackout") return Fault::Kind::blackout;
  if (name == "lossBurst") return Fault::Kind::lossBurst;
  if (name == "duplicate") return Fault::Kind::duplicate;
  if (name == "reorder") return Fault::Kind::reorder;
  throw std::invalid_argument("unknown fault kind \"" + std::string(name) +
                              "\" (known: natRemap, blackout, lossBurst, duplicate, reorder)");
}

}  // namespace

Fault faultFromText(std::string_view text) {
  Fault fault;
  bool hasKind = false, hasAt = false;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view pair = text.substr(0, comma);
    // A trailing comma leaves an empty remainder that simply ends the loop. An empty pair in the
    // middle, as in "a=1,,b=2", fails below as not key=value.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
      throw std::invalid_argument("fault part \"" + std::string(pair) + "\" is not key=value");
    }
    const std::string_view key = pair.substr(0, equals);
    const std::string_view value = pair.substr(equals + 1);
    if (key == "kind") {
      fault.kind = kindNamed(value);
      hasKind = true;
    } else if (key == "host") {
      fault.host = value;
    } else if (key == "at") {
      fault.atSeconds = numberIn(key, value);
      hasAt = true;
    } else if (key == "seconds") {
      fault.seconds = numberIn(key, value);
    } else if (key == "percent") {
      fault.percent = numberIn(key, value);
      // Checked as the pair is read, so percent=150 fails even if a later pair would have set
      // percent again.
      if (fault.percent > 100) throw std::invalid_argument("fault percent past 100");
    } else if (key == "hold") {
      fault.holdMs = numberIn(key, value);
    } else {
      throw std::invalid_argument("unknown fault key \"" + std::string(key) + "\"");
    }
  }
  // Seconds is not required, so a natRemap needs only kind, host and at. An empty host= value
  // fails here.
  if (!hasKind || fault.host.empty() || !hasAt) {
    throw std::invalid_argument("a fault needs kind=, host= and at=");
  }
  return fault;
}

}  // namespace skyweave::weather
