// The fields of the statistics line: " name=N" counts and " name=R/s" rates.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "relay.h"

namespace skyweave::server {

// The reasons a connection or login is refused, in the order of Refusal.
inline constexpr std::array<std::string_view, kRefusalKinds> kRefusalNames = {
    "full",          "address-full", "not-a-login",  "no-login",
    "client-number", "bad-login",    "logins-barred"};

inline void appendCount(std::string& line, std::string_view name, std::uint64_t value) {
  line += ' ';
  line += name;
  line += '=';
  line += std::to_string(value);
}

inline void appendRate(std::string& line, std::string_view name, double perSecond) {
  char rate[32];
  std::snprintf(rate, sizeof rate, "=%.0f/s", perSecond);
  line += ' ';
  line += name;
  line += rate;
}

}  // namespace skyweave::server
