// The plug-in's code started inside one stand-in simulator that every input of a fuzzer shares,
// and the check that stops the run when an input made the plug-in misuse the host interface.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "simhost/simulator.h"

namespace skyweave::fuzz {

// The simulator, made with options on the first call, with the plug-in started (and enabled
// when asked: it then holds the multiplayer aircraft). Its write log is off: it would grow with
// every run.
inline simhost::Simulator& pluginInSimulator(const simhost::SimulatorOptions& options,
                                             bool enabled) {
  static simhost::Simulator instance(options);
  // A plug-in that did not start (or enable) leaves every input nothing to act on: the checks
  // would pass on an idle simulator, so the run stops instead.
  static const bool started = [enabled] {
    instance.data().setWriteLogging(false);
    char name[256], signature[256], description[256];
    if (XPluginStart(name, signature, description) != 1) {
      std::fprintf(stderr, "the plug-in did not start\n");
      return false;
    }
    if (enabled && XPluginEnable() != 1) {
      std::fprintf(stderr, "the plug-in did not enable\n");
      return false;
    }
    return true;
  }();
  if (!started) std::abort();
  return instance;
}

inline void abortOnMisuse(const simhost::Simulator& sim) {
  if (!sim.misuse().empty()) {
    std::fprintf(stderr, "simulator misuse: %s\n", sim.misuse().entries().front().c_str());
    std::abort();
  }
}

}  // namespace skyweave::fuzz
