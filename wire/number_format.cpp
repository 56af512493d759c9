#include "wire/number_format.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

#include "wire/c_locale_number.h"

namespace skyweave {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// White space as the C library's isspace sees it in the "C" locale.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* skipSpace(const char* p, const char* end) {
  while (p != end && isSpace(*p)) ++p;
  return p;
}

}  // namespace

char* writeInt(char* out, int value) { return std::to_chars(out, out + kMaxIntChars, value).ptr; }

char* writeFloat(char* out, float value) {
  // to_chars in general form with nine digits writes what printf "%.9g" writes, except that
  // printf's exponent has at least two digits and the wire format wants three.
  char* end = std::to_chars(out, out + kMaxFloatChars, static_cast<double>(value),
                            std::chars_format::general, 9)
                  .ptr;
  auto exponent = static_cast<char*>(std::memchr(out, 'e', end - out));
  if (exponent == nullptr) return end;
  char* digits = exponent + 2;  // past 'e' and the sign to_chars always writes
  const auto missing = 3 - (end - digits);
  if (missing > 0) {
    std::memmove(digits + missing, digits, end - digits);
    std::memset(digits, '0', missing);
    end += missing;
  }
  return end;
}

void appendInt(std::string& text, std::string_view prefix, int value) {
  char digits[kMaxIntChars];
  text.append(prefix).append(digits, writeInt(digits, value));
}

void appendFloat(std::string& text, std::string_view prefix, float value) {
  char number[kMaxFloatChars];
  text.append(prefix).append(number, writeFloat(number, value));
}

float parseFloat(std::string_view text) {
  const char* end = text.data() + text.size();
  const char* p = skipSpace(text.data(), end);
  const char* number = p;
  if (p != end && (*p == '+' || *p == '-')) ++p;
  // Plain decimals (the wire's own form) take the fast path; anything else that may hold a
  // number (hexadecimal, inf, nan, a value out of double's range) goes to the C library.
  bool hexadecimal = end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  bool decimal = p != end && (isDigit(*p) || (*p == '.' && end - p >= 2 && isDigit(p[1])));
  if (decimal && !hexadecimal) {
    double value = 0;
    auto [stop, error] = std::from_chars(p, end, value);
    if (error == std::errc()) {
      return static_cast<float>(*number == '-' ? -value : value);
    }
  }
  if (p == end || !(decimal || hexadecimal || *p == 'i' || *p == 'I' || *p == 'n' || *p == 'N')) {
    return 0;
  }
  return static_cast<float>(parseInCLocale(std::string_view(number, end - number)));
}

int parseInt(std::string_view text) {
  const char* end = text.data() + text.size();
  const char* p = skipSpace(text.data(), end);
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || !isDigit(*p)) return 0;
  std::int64_t magnitude = 0;
  auto [stop, error] = std::from_chars(p, end, magnitude);
  if (error != std::errc() || magnitude > std::int64_t{INT_MAX} + 1) {
    return negative ? INT_MIN : INT_MAX;
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace skyweave
