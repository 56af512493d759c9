// Misuse of the host interface by a plug-in or a test: unknown handles, calls in the wrong
// place, unbalanced OpenGL primitives, callbacks that misbehave. Every entry is printed to
// standard error at once, so that a person sees it where it happened, and kept for tests and
// for the exit status of skyweave-sim.
#pragma once

#include <string>
#include <vector>

namespace simhost {

class MisuseLog {
 public:
  void report(std::string what);
  const std::vector<std::string>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

 private:
  std::vector<std::string> entries_;
};

}  // namespace simhost
