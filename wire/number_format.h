// Number texts of the wire formats, both directions. Integers as printf "%d"; reals as printf
// "%.9g" of the single-precision value, with exponents written as sign and three digits
// ("9.99999975e-006"). Readers take what the C library's atof/atoi would take from the same text,
// but never read past the end of the view and never overflow.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skyweave {

// Longest texts of writeInt ("-2147483648") and writeFloat ("-1.17549435e-038").
inline constexpr std::size_t kMaxIntChars = 11;
inline constexpr std::size_t kMaxFloatChars = 16;

// Write value as appendInt and appendFloat do into out, which has room for kMaxIntChars or
// kMaxFloatChars; return the end of what they wrote. For builders that fill one buffer.
char* writeInt(char* out, int value);
char* writeFloat(char* out, float value);

// Appends prefix (empty or "|") and then value in decimal.
void appendInt(std::string& text, std::string_view prefix, int value);

// Appends prefix and then value (single precision, widened) in "%.9g" form with a three-digit
// exponent.
void appendFloat(std::string& text, std::string_view prefix, float value);

// atof of text, narrowed to single precision: leading white space, sign, decimal or hexadecimal
// digits, exponent, inf/nan; reading stops at the first character that cannot continue the
// number; no number at all reads as 0.
float parseFloat(std::string_view text);

// atoi of text: leading white space, optional sign, decimal digits up to the first other
// character; 0 when there are none. Values past the int range saturate.
int parseInt(std::string_view text);

}  // namespace skyweave
