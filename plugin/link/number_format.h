// Number texts of the wire formats, both directions. Integers as printf "%d"; reals as printf
// "%.9g" of the single-precision value, with exponents written as sign and three digits
// ("9.99999975e-006"). Readers take what the C library's atof/atoi would take from the same text,
// but never read past the end of the view and never overflow.
#pragma once

#include <string>
#include <string_view>

namespace skyweave {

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
