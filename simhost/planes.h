// The simulator's aircraft as the plug-in sees them through the planes interface: who holds the
// multiplayer aircraft, how many are active, AI on or off and the model loaded for each, and
// the user's own aircraft file (index 0). Only one plug-in at a time holds the multiplayer
// aircraft, and only the holder may set their count, AI or models (or write their data
// references); anything else is misuse. Another traffic plug-in may hold them: the plug-in's
// XPLMAcquirePlanes then returns 0 and its callback is called once they are free, to ask again.
// When the other plug-in asks for them while the plug-in holds them, the plug-in is asked to
// release them (XPLM_MSG_RELEASE_PLANES), and the other takes them as soon as it does.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "plugin/shell/host_api.h"
#include "simhost/misuse_log.h"

namespace simhost {

class Planes {
 public:
  static constexpr int kTotal = 20;  // the user's aircraft and nineteen multiplayer aircraft
  enum class Holder { Nobody, PlugIn, OtherPlugIn };

  // userAircraft is the absolute path of the user's aircraft file, kept in the system's own
  // form (on Windows with "\\" separators, as the simulator gives it).
  Planes(MisuseLog& misuse, std::filesystem::path userAircraft);

  // ---- The plug-in's calls ----
  void setActiveCount(int count);  // clamped to 1..kTotal
  // 1 when the plug-in now holds the aircraft; 0 when another plug-in does, and then the
  // callback (if any) is called once they are free.
  int acquire(char** aircraftPaths, XPLMPlanesAvailable_f callback, void* refcon);
  void release();
  void disableAI(int index);
  void setModel(int index, const char* path);
  // fileName gets at most 256 bytes and path at most 512, NUL included; either may be null.
  void getModel(int index, char* fileName, char* path) const;

  // ---- Another traffic plug-in ----
  void otherPluginHolds();  // it holds them, free or not (at start)
  // It asks for them: takes them when free; returns true when the plug-in holds them, which
  // must then be asked to release them.
  bool otherPluginAsks();
  // It lets them go (or stops waiting for them); the plug-in's waiting callbacks are called.
  void otherPluginReleases();

  // The plug-in was disabled: whatever it held is taken back (true if it held anything), and
  // its waiting callbacks are forgotten.
  bool takeBackFromPlugin();

  Holder holder() const { return holder_; }
  bool acquired() const { return holder_ == Holder::PlugIn; }
  int activeCount() const { return activeCount_; }
  bool aiDisabled(int index) const { return valid(index) && aiDisabled_[index]; }
  // The model path the plug-in loaded for a multiplayer aircraft ("" when none).
  const std::string& model(int index) const { return models_.at(index); }
  const std::filesystem::path& userAircraft() const { return userAircraft_; }

 private:
  static bool valid(int index) { return index >= 0 && index < kTotal; }
  // Whether the plug-in holds the aircraft; misuse naming the function otherwise.
  bool held(const char* function);
  // The holder once the plug-in lets go.
  void handOver();

  MisuseLog& misuse_;
  std::filesystem::path userAircraft_;
  Holder holder_ = Holder::Nobody;
  bool otherWaiting_ = false;
  std::vector<std::pair<XPLMPlanesAvailable_f, void*>> waiting_;  // the plug-in's callbacks
  int activeCount_ = 1;
  std::array<bool, kTotal> aiDisabled_{};
  std::array<std::string, kTotal> models_;
};

}  // namespace simhost
