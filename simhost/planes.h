// The simulator's aircraft as the plug-in sees them through the planes interface: how many are
// active, who holds them, AI on or off and the model loaded for each multiplayer aircraft,
// and the user's own aircraft file (index 0).
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/host_api.h"
#include "simhost/misuse_log.h"

namespace simhost {

class Planes {
 public:
  static constexpr int kTotal = 20;  // the user's aircraft and nineteen multiplayer aircraft

  // userAircraft is the absolute path of the user's aircraft file.
  Planes(MisuseLog& misuse, std::filesystem::path userAircraft);

  void setActiveCount(int count);  // clamped to 1..kTotal
  int acquire(char** aircraftPaths, XPLMPlanesAvailable_f callback, void* refcon);
  void release();
  void disableAI(int index);
  void setModel(int index, const char* path);
  // fileName gets at most 256 bytes and path at most 512, NUL included; either may be null.
  void getModel(int index, char* fileName, char* path) const;

  int activeCount() const { return activeCount_; }
  bool acquired() const { return acquired_; }
  bool aiDisabled(int index) const { return valid(index) && aiDisabled_[index]; }
  // The model path the plug-in loaded for a multiplayer aircraft ("" when none).
  const std::string& model(int index) const { return models_.at(index); }
  const std::filesystem::path& userAircraft() const { return userAircraft_; }

 private:
  static bool valid(int index) { return index >= 0 && index < kTotal; }

  MisuseLog& misuse_;
  std::filesystem::path userAircraft_;
  int activeCount_ = 1;
  bool acquired_ = false;
  std::array<bool, kTotal> aiDisabled_{};
  std::array<std::string, kTotal> models_;
};

}  // namespace simhost
