// The programs this build made for a flight, as the skyweave_demo_programs target names them to
// whatever links it (tools/demo/CMakeLists.txt).
#pragma once

#include "flight_run.h"

namespace skyweave::demo {

inline Programs builtPrograms() {
  return {SKYWEAVE_SERVER_PROGRAM,     SKYWEAVE_SIM_PROGRAM,         SKYWEAVE_PLUGIN_MODULE,
          SKYWEAVE_WINE_RUN,           SKYWEAVE_WINDOWS_SIM_PROGRAM, SKYWEAVE_WINDOWS_PLUGIN_MODULE,
          SKYWEAVE_NATS_SERVER_PROGRAM};
}

}  // namespace skyweave::demo
