// Feeds one datagram, as the receive pass would, to the head reader and the remote aircraft
// update, in solo and crewed modes. The stand-in simulator reports any write through a bad
// handle or past an array's end as misuse, and no value the plug-in writes may be a NaN or an
// infinity, whatever the fields say ("nan", "inf", "1e999", ...).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "inbound/remote_aircraft.h"
#include "plugin_in_simulator.h"
#include "shell/session_state.h"
#include "support/temporary_folder.h"
#include "wire/server_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const skyweave::testing::TemporaryFolder pilotFolder;
  simhost::Simulator& sim =
      skyweave::fuzz::pluginInSimulator({.folder = pilotFolder.path()}, /*enabled=*/true);
  if (size == 0) return 0;
  // The first byte picks the mode the user flies in; the rest is the datagram.
  const std::uint8_t mode = data[0];
  skyweave::preferences.flightMode = mode & 1;
  skyweave::preferences.cockpitPosition = (mode >> 1) & 3;
  skyweave::preferences.crewID = (mode & 8) ? "CREW" : "";
  const std::string_view datagram(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto head = skyweave::parseDatagramHead(datagram);
  if (head && head->number < skyweave::kSlotCount) {
    skyweave::applyDatagramRecord(head->number, head->type, head->rest, 0.0);
  }
  for (const std::string& name : sim.data().names()) {
    for (double value : sim.data().at(name).values) {
      if (!std::isfinite(value)) {
        std::fprintf(stderr, "%s holds %g\n", name.c_str(), value);
        std::abort();
      }
    }
  }
  skyweave::fuzz::abortOnMisuse(sim);
  return 0;
}
