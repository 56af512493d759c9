// The C library reads in a locale of the caller's choosing.
#include <locale.h>

#include <cstdlib>
#include <string>

#include "wire/c_locale_number.h"

namespace skyweave {

double parseInCLocale(std::string_view text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string terminated(text);
  return strtod_l(terminated.c_str(), nullptr, cLocale);
}

}  // namespace skyweave
