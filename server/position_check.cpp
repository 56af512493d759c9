#include "position_check.h"

#include <charconv>
#include <cmath>
#include <string>

#include "wire/sample_fields.h"
#include "wire/vocabulary.h"

namespace skyweave::server {

namespace {

// Single-precision values at or above this magnitude round to infinity: the largest float plus
// half of its last unit.
constexpr double kFloatOverflow = 0x1.ffffffp+127;
// A number below ten to this power is finite in single precision without converting it.
constexpr int kSafeDecimalExponent = 38;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True when text is a number in the accepted form and finite in single precision. Most values are
// judged by their digits alone; only those near the float range are converted.
bool isFiniteNumber(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (p != end && (*p == '+' || *p == '-')) ++p;
  const char* const mantissa = p;
  while (p != end && *p == '0') ++p;
  const char* const significant = p;
  while (p != end && isDigit(*p)) ++p;
  const long integerDigits = p - significant;
  bool anyDigit = p != mantissa;
  if (p != end && *p == '.') {
    ++p;
    const char* const fraction = p;
    while (p != end && isDigit(*p)) ++p;
    anyDigit = anyDigit || p != fraction;
  }
  if (!anyDigit) return false;
  long exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* const digits = p;
    for (; p != end && isDigit(*p); ++p) {
      exponent = std::min(exponent * 10 + (*p - '0'), 100000L);
    }
    if (p == digits) return false;
    if (negative) exponent = -exponent;
  }
  if (p != end) return false;
  if (integerDigits + exponent <= kSafeDecimalExponent) return true;
  double value = 0;
  const auto [stop, error] = std::from_chars(mantissa, end, value);
  return error == std::errc() && std::fabs(value) < kFloatOverflow;
}

double numberOf(std::string_view text) {
  double value = 0;
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  std::from_chars(begin, text.data() + text.size(), value);
  return value;
}

}  // namespace

CheckedPosition checkPosition(std::string_view values) {
  CheckedPosition checked{};
  checked.verdict = PositionVerdict::TooFewValues;
  std::size_t fieldStart = 0;
  for (int field = 0; field < kForwardedPositionFields; ++field) {
    std::size_t fieldEnd = values.find('|', fieldStart);
    if (fieldEnd == std::string_view::npos) {
      if (field + 1 < kForwardedPositionFields) return checked;
      fieldEnd = values.size();
    }
    const std::string_view text = values.substr(fieldStart, fieldEnd - fieldStart);
    if (!isFiniteNumber(text)) {
      checked.verdict = PositionVerdict::BadValue;
      checked.badField = field + 1;
      return checked;
    }
    if (field == position::kLatitude) checked.latitudeDeg = numberOf(text);
    if (field == position::kLongitude) checked.longitudeDeg = numberOf(text);
    fieldStart = fieldEnd + 1;
  }
  checked.forwarded = values.substr(0, fieldStart - 1);
  // The longest head, "19|l|", in front and a bar after the last value: the most a receiver
  // may get.
  static const std::size_t kLongestHeadBytes = std::to_string(kLastSlot).size() + 3;
  const std::size_t recordBytes = kLongestHeadBytes + checked.forwarded.size() + 1;
  checked.verdict =
      recordBytes > kMaxRecordBytes ? PositionVerdict::Oversize : PositionVerdict::Relayable;
  checked.fitsSampleFields = recordBytes + kMaxSampleFieldsBytes <= kMaxRecordBytes;
  if (fieldStart <= values.size()) {
    const std::string_view after = values.substr(fieldStart);
    const std::string_view stamp = after.substr(0, after.find('|'));
    if (isFiniteNumber(stamp)) checked.firstStampMs = numberOf(stamp);
  }
  return checked;
}

}  // namespace skyweave::server
