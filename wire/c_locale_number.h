// strtod as it reads in the "C" locale, whatever locale the process is in: the point is the
// decimal point (c_locale_number_posix.cpp, c_locale_number_windows.cpp).
#pragma once

#include <string_view>

namespace skyweave {

// Every form strtod reads (decimal, hexadecimal, inf, nan; overflow to infinity, underflow
// towards zero) read from the start of text, up to the first character that ends the number;
// 0 when text starts with no number.
double parseInCLocale(std::string_view text);

}  // namespace skyweave
