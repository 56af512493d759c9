// A pilot on the relay that is no simulator and means harm. It names as its aircraft first a
// FIFO that it has put in every other pilot's folder under that very path, then an absolute path
// outside their folders; a simulator that opened the FIFO would wait for a writer for good. Its
// reports keep it far below the ground, out of everyone's sight, so that it asks for a slot on
// every pilot without showing an aircraft that the flight's checks would have to explain.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "flight_run.h"
#include "test_pilot.h"

namespace skyweave::demo {

class HostilePilot {
 public:
  static constexpr const char* kCallsign = "HOSTILE";
  static constexpr const char* kTrapAircraft = "Aircraft/Hostile/Trap.acf";
  // When it names the absolute path instead, in wall seconds after the simulators started.
  static constexpr double kOutsidePathAfterSeconds = 12.0;

  // Called about once a second while the flight runs: the first call lays the FIFOs and the
  // file outside; once every pilot has logged in, it logs in under a number none of them holds
  // and names the FIFO, and from then on every call reports its position.
  void fly(const FlightRun& run, double elapsedSeconds);

  // The absolute path it names later: a regular aircraft file outside every pilot folder.
  const std::filesystem::path& outsideAircraft() const { return outsideAircraft_; }
  bool namedOutsidePath() const { return namedOutsidePath_; }
  // The aircraft path the relay last gave it for the pilot with this callsign ("" for none).
  std::string aircraftRelayedFor(std::string_view callsign) const;

 private:
  std::unique_ptr<server::testing::TestPilot> client_;
  std::filesystem::path outsideAircraft_;
  bool namedOutsidePath_ = false;
};

}  // namespace skyweave::demo
