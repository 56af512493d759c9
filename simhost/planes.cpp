/*
 * holder_ records who holds the multiplayer aircraft. otherWaiting_ marks a request from the other
 * plug-in that waits for the plug-in to release them. waiting_ keeps the plug-in's refused
 * callbacks. The plug-in's setters go through held(), which does nothing but report misuse unless
 * holder_ is PlugIn. release and takeBackFromPlugin both let go through handOver. Model paths are
 * kept per index, with index 0 holding the user's aircraft file.
 */
#include "simhost/planes.h"

#include <algorithm>
#include <cstring>

namespace simhost {
namespace {

// Copies at most size-1 bytes and ends with NUL: with size 256 and 300 bytes of text, 255 are
// kept.
void copyBounded(char* destination, std::size_t size, const std::string& text) {
  if (!destination) return;
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}

}  // namespace

Planes::Planes(MisuseLog& misuse, std::filesystem::path userAircraft)
    : misuse_(misuse), userAircraft_(std::move(userAircraft.make_preferred())) {
  models_[0] = userAircraft_.string();
}

bool Planes::held(const char* function) {
  if (holder_ == Holder::PlugIn) return true;
  misuse_.report(std::string(function) +
                 " without holding the multiplayer aircraft (XPLMAcquirePlanes)");
  return false;
}

void Planes::setActiveCount(int count) {
  // Out-of-range counts are clamped, not refused: 0 becomes 1 and 25 becomes 20.
  if (held("XPLMSetActiveAircraftCount")) activeCount_ = std::clamp(count, 1, kTotal);
}

// The aircraft paths are ignored. The aircraft are granted whenever the other plug-in does not
// hold them, even if the plug-in already does.
int Planes::acquire(char**, XPLMPlanesAvailable_f callback, void* refcon) {
  if (holder_ != Holder::OtherPlugIn) {
    holder_ = Holder::PlugIn;
    return 1;
  }
  const std::pair<XPLMPlanesAvailable_f, void*> request{callback, refcon};
  // Each callback and refcon pair is queued once; a null callback is not queued, but the call
  // still returns 0.
  if (callback && std::find(waiting_.begin(), waiting_.end(), request) == waiting_.end())
    waiting_.push_back(request);
  return 0;
}

void Planes::handOver() {
  // If the other plug-in asked meanwhile, it takes them at once; otherwise nobody holds them.
  holder_ = otherWaiting_ ? Holder::OtherPlugIn : Holder::Nobody;
  otherWaiting_ = false;
}

void Planes::release() {
  if (held("XPLMReleasePlanes")) handOver();
}

void Planes::disableAI(int index) {
  // The index is checked before holding, so a bad index reports only that.
  if (!valid(index) || index == 0) {
    misuse_.report("XPLMDisableAIForPlane: no multiplayer aircraft " + std::to_string(index));
    return;
  }
  if (held("XPLMDisableAIForPlane")) aiDisabled_[index] = true;
}

void Planes::setModel(int index, const char* path) {
  if (!valid(index) || index == 0) {
    misuse_.report("XPLMSetAircraftModel: index " + std::to_string(index) +
                   (index == 0 ? " is the user's aircraft" : " is no multiplayer aircraft"));
    return;
  }
  if (!held("XPLMSetAircraftModel")) return;
  if (!path) {
    misuse_.report("XPLMSetAircraftModel: null path");
    return;
  }
  models_[index] = path;
}

void Planes::getModel(int index, char* fileName, char* path) const {
  if (!valid(index)) {
    misuse_.report("XPLMGetNthAircraftModel: no aircraft " + std::to_string(index));
    // Both buffers are still set to empty text.
    copyBounded(fileName, 256, "");
    copyBounded(path, 512, "");
    return;
  }
  // Index 0 gives the user's aircraft; an index never set gives an empty file name and path.
  const std::filesystem::path model = models_[index];
  copyBounded(fileName, 256, model.filename().string());
  copyBounded(path, 512, model.string());
}

void Planes::otherPluginHolds() {
  holder_ = Holder::OtherPlugIn;
  // It now holds them outright, so any pending request of its own is dropped.
  otherWaiting_ = false;
}

bool Planes::otherPluginAsks() {
  // While the plug-in holds them, the request is only remembered. In every other case, including
  // when the other plug-in already holds them, it takes them.
  if (holder_ == Holder::PlugIn) {
    otherWaiting_ = true;
    return true;
  }
  holder_ = Holder::OtherPlugIn;
  return false;
}

void Planes::otherPluginReleases() {
  otherWaiting_ = false;
  // Only a release by the actual holder frees the aircraft and calls back; otherwise the call only
  // cancels a pending request.
  if (holder_ != Holder::OtherPlugIn) return;
  holder_ = Holder::Nobody;
  // Each callback once; a callback that asks again may be refused and wait again.
  const auto callbacks = std::exchange(waiting_, {});
  // waiting_ is emptied first, so a callback that queues itself again lands in a fresh list, not
  // the one being walked.
  for (const auto& [callback, refcon] : callbacks) callback(refcon);
}

bool Planes::takeBackFromPlugin() {
  // Waiting callbacks are dropped even when the plug-in held nothing.
  waiting_.clear();
  if (holder_ != Holder::PlugIn) return false;
  handOver();
  return true;
}

}  // namespace simhost
