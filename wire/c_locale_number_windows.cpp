// MinGW's strtod reads every C99 form but with the decimal point of the process's locale, and the
// system C library's _strtod_l, which takes a locale, reads no hexadecimal, inf or nan. So the
// text is given the locale's point: cut where the locale's point stands (in the "C" locale that
// character ends the number), then with "." replaced by it.
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>

#include "wire/c_locale_number.h"

namespace skyweave {

double parseInCLocale(std::string_view text) {
  const std::string_view point = std::localeconv()->decimal_point;
  std::string localText(text);
  if (!point.empty() && point != ".") {
    localText.resize(std::min(localText.size(), localText.find(point)));
    for (std::size_t at = localText.find('.'); at != std::string::npos;
         at = localText.find('.', at + point.size())) {
      localText.replace(at, 1, point);
    }
  }
  return std::strtod(localText.c_str(), nullptr);
}

}  // namespace skyweave
