// Feeds one datagram, as the receive pass would, to the head reader and the remote aircraft
// update, in solo and crewed modes. The stand-in simulator reports any write through a bad
// handle or past an array's end as misuse.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "aircraft/multiplayer_aircraft.h"
#include "inbound/remote_aircraft.h"
#include "inbound/server_records.h"
#include "shell/session_state.h"
#include "simhost/simulator.h"

namespace {

simhost::Simulator& simulator() {
  static simhost::Simulator instance;
  static const bool started = [] {
    instance.data().setWriteLogging(false);  // it would grow with every run
    char name[256], signature[256], description[256];
    const bool started = XPluginStart(name, signature, description) == 1;
    skyweave::takeMultiplayerAircraft();
    return started;
  }();
  (void)started;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  simhost::Simulator& sim = simulator();
  if (size == 0) return 0;
  // The first byte picks the mode the user flies in; the rest is the datagram.
  const std::uint8_t mode = data[0];
  skyweave::preferences.flightMode = mode & 1;
  skyweave::preferences.cockpitPosition = (mode >> 1) & 3;
  skyweave::preferences.crewID = (mode & 8) ? "CREW" : "";
  const std::string_view datagram(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto head = skyweave::parseDatagramHead(datagram);
  if (head && head->number < skyweave::kSlotCount) {
    skyweave::applyDatagramRecord(head->number, head->type, head->rest);
  }
  if (!sim.misuse().empty()) {
    std::fprintf(stderr, "simulator misuse: %s\n", sim.misuse().entries().front().c_str());
    std::abort();
  }
  return 0;
}
