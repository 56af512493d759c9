// What the relay accepts of a position report before it relays it to anyone: the forty forwarded
// values must each be a plain decimal number that stays finite in single precision (a receiver
// writes them into its simulator), and the record they make must fit the 1400 bytes a receiver
// reads of a datagram.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace skyweave::server {

// The most a receiver reads of one datagram.
inline constexpr std::size_t kMaxRecordBytes = 1400;

enum class PositionVerdict {
  Relayable,
  TooFewValues,  // fewer than forty values
  BadValue,      // a value that is no number, or no finite one in single precision
  Oversize,      // the record would not fit in kMaxRecordBytes
};

struct CheckedPosition {
  PositionVerdict verdict;
  std::string_view forwarded;  // Relayable: the forty values, "v1|...|v40"
  int badField = 0;            // BadValue: its number, 1 to 40
  double latitudeDeg = 0;      // Relayable: its latitude and longitude fields
  double longitudeDeg = 0;
  // Relayable: the record still fits kMaxRecordBytes with the longest sample fields after it.
  bool fitsSampleFields = false;
  // The report's first time stamp (its forty-first value) when that is a number.
  std::optional<double> firstStampMs;
};

// values: a report's values as the client sent them, "v1|v2|...". A number is an optional sign,
// digits with an optional decimal point (at least one digit), and an optional exponent; nothing
// else (no blanks, no hexadecimal, no inf or nan).
CheckedPosition checkPosition(std::string_view values);

}  // namespace skyweave::server
