/*
 * Defines the state the header declares: sockets start as kNoSocket, window and menu handles as
 * null, pluginMenuItem as -1, and the flags and counters at zero.
 */
#include "shell/session_state.h"

namespace skyweave {

int socketsStarted = 0;
Socket tcpSocket = kNoSocket;
Socket udpSocket = kNoSocket;
sockaddr_in serverAddress{};
int connected = 0;
int clientId = 0;
int lastSendResult = 0;
int positionReportDue = 0;
int planePathOverridden = 0;

std::string statusText;
std::string tcpTxMark;
std::string tcpRxMark;
std::string udpTxMark;
std::string udpRxMark;

Preferences preferences;
int viewOnly = 0;

PlaneSlot planes[kSlotCount]{};
std::string planeCallsigns[kSlotCount];
std::string planeCrewIds[kSlotCount];
std::string startUpModelName(int slot) { return "Plane " + std::to_string(slot); }
// Filled once at static initialization, so slot 3 shows "Plane 3" until a model record replaces
// it.
std::array<std::string, kSlotCount> planeModelNames = [] {
  std::array<std::string, kSlotCount> names;
  for (int slot = 0; slot < kSlotCount; ++slot) names[slot] = startUpModelName(slot);
  return names;
}();
int planesHeld = 0;
// Zero-filled, so every own-aircraft reference reads as missing until it is looked up.
XPLMDataRef ownAircraftRefs[own::count]{};

XPLMWindowID planeWindow = nullptr;
XPLMWindowID chatWindow = nullptr;
XPLMMenuID pluginMenu = nullptr;
int pluginMenuItem = -1;
int planeWindowVisible = 0;
int chatPinned = 0;
int chatHasFocus = 0;
int caretOn = 0;
int chatAlertSeconds = 0;
int chatAlert = 0;
float chatAlpha = 0.0f;
std::string chatInput;
std::string chatLines[kChatLineCount];

}  // namespace skyweave
