#include "aircraft/multiplayer_aircraft.h"

#include "shell/host_api.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

// Models that arrived while another plug-in held the aircraft ("" for none).
std::string modelsToLoad[kSlotCount];
// From enable until disable or a request to hand them back: a later grant is taken.
int aircraftWanted = 0;
// Another plug-in asked for the aircraft while a session was open.
int aircraftAskedFor = 0;

void takeGrantedAircraft() {
  planesHeld = 1;
  XPLMSetActiveAircraftCount(kSlotCount);
  for (int plane = kFirstSlot; plane <= kLastSlot; ++plane) {
    XPLMDisableAIForPlane(plane);
  }
  for (int plane = kFirstSlot; plane <= kLastSlot; ++plane) {
    if (!modelsToLoad[plane].empty()) {
      XPLMSetAircraftModel(plane, modelsToLoad[plane].c_str());
      modelsToLoad[plane].clear();
    }
  }
}

void aircraftAvailable(void*);

void acquireAircraft() {
  if (!planesHeld && XPLMAcquirePlanes(nullptr, aircraftAvailable, nullptr) == 1) {
    takeGrantedAircraft();
  }
}

// The simulator's call once the aircraft are free; they go to whoever asks first.
void aircraftAvailable(void*) {
  if (aircraftWanted) {
    acquireAircraft();
  }
}

}  // namespace

void takeMultiplayerAircraft() {
  aircraftWanted = 1;
  acquireAircraft();
}

void releaseMultiplayerAircraft() {
  aircraftWanted = 0;
  aircraftAskedFor = 0;
  if (!planesHeld) {
    return;
  }
  XPLMSetActiveAircraftCount(0);
  XPLMReleasePlanes();
  planesHeld = 0;
}

void answerAircraftRequest() {
  if (connected) {
    aircraftAskedFor = planesHeld;
  } else {
    releaseMultiplayerAircraft();
  }
}

void handOverAircraftAskedFor() {
  if (aircraftAskedFor) {
    releaseMultiplayerAircraft();
  }
}

void loadAircraftModel(int slot, std::string path) {
  if (planesHeld) {
    XPLMSetAircraftModel(slot, path.c_str());
  } else {
    modelsToLoad[slot] = std::move(path);
  }
}

}  // namespace skyweave
