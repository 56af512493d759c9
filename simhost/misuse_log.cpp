/*
 * Prints each report to standard error at once, then keeps it in entries_.
 */
#include "simhost/misuse_log.h"

#include <cstdio>

namespace simhost {

void MisuseLog::report(std::string what) {
  std::fprintf(stderr, "simhost: misuse: %s\n", what.c_str());
  entries_.push_back(std::move(what));
}

}  // namespace simhost
