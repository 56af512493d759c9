#include "simhost/planes.h"

#include <algorithm>
#include <cstring>

namespace simhost {
namespace {

void copyBounded(char* destination, std::size_t size, const std::string& text) {
  if (!destination) return;
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}

}  // namespace

Planes::Planes(MisuseLog& misuse, std::filesystem::path userAircraft)
    : misuse_(misuse), userAircraft_(std::move(userAircraft)) {
  models_[0] = userAircraft_.string();
}

void Planes::setActiveCount(int count) { activeCount_ = std::clamp(count, 1, kTotal); }

// Only one plug-in runs in this simulator, so access is always granted and the callback,
// which would announce a later grant, is never called.
int Planes::acquire(char**, XPLMPlanesAvailable_f, void*) {
  acquired_ = true;
  return 1;
}

void Planes::release() { acquired_ = false; }

void Planes::disableAI(int index) {
  if (!valid(index) || index == 0) {
    misuse_.report("XPLMDisableAIForPlane: no multiplayer aircraft " + std::to_string(index));
    return;
  }
  aiDisabled_[index] = true;
}

void Planes::setModel(int index, const char* path) {
  if (!valid(index) || index == 0) {
    misuse_.report("XPLMSetAircraftModel: index " + std::to_string(index) +
                   (index == 0 ? " is the user's aircraft" : " is no multiplayer aircraft"));
    return;
  }
  if (!acquired_) {
    misuse_.report("XPLMSetAircraftModel without holding the aircraft (XPLMAcquirePlanes)");
    return;
  }
  if (!path) {
    misuse_.report("XPLMSetAircraftModel: null path");
    return;
  }
  models_[index] = path;
}

void Planes::getModel(int index, char* fileName, char* path) const {
  if (!valid(index)) {
    misuse_.report("XPLMGetNthAircraftModel: no aircraft " + std::to_string(index));
    copyBounded(fileName, 256, "");
    copyBounded(path, 512, "");
    return;
  }
  const std::filesystem::path model = models_[index];
  copyBounded(fileName, 256, model.filename().string());
  copyBounded(path, 512, model.string());
}

}  // namespace simhost
