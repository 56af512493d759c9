// The plug-in's whole run-time state. Everything runs on the simulator's main thread, one
// callback at a time, so these are plain module-level variables.
#pragma once

#include <array>
#include <string>

#include "aircraft/own_aircraft.h"
#include "aircraft/plane_slot.h"
#include "link/sockets.h"
#include "shell/host_api.h"
#include "wire/preferences_file.h"
#include "wire/server_records.h"

namespace skyweave {

// ---- Connection and traffic ----------------------------------------------------------------
// Whether the system's sockets were started at XPluginStart; without them nothing opens.
extern int socketsStarted;
extern Socket tcpSocket;
extern Socket udpSocket;
extern sockaddr_in serverAddress;
extern int connected;
extern int clientId;
extern int lastSendResult;
extern int positionReportDue;
extern int planePathOverridden;

// ---- Status line -----------------------------------------------------------------------------
extern std::string statusText;
extern std::string tcpTxMark;
extern std::string tcpRxMark;
extern std::string udpTxMark;
extern std::string udpRxMark;

// ---- Identity and preferences ------------------------------------------------------------------
extern Preferences preferences;
extern int viewOnly;

// ---- Aircraft --------------------------------------------------------------------------------
extern PlaneSlot planes[kSlotCount];
extern std::string planeCallsigns[kSlotCount];
extern std::string planeCrewIds[kSlotCount];
extern std::array<std::string, kSlotCount> planeModelNames;
// The model name a slot shows before any model record: "Plane <slot>".
std::string startUpModelName(int slot);
// The plug-in holds the simulator's multiplayer aircraft (slots 1 to 19); while another plug-in
// does, nothing is written to them.
extern int planesHeld;

// The user's aircraft references, looked up once at start.
extern XPLMDataRef ownAircraftRefs[own::count];

// ---- Windows, menu and chat --------------------------------------------------------------------
extern XPLMWindowID planeWindow;
extern XPLMWindowID chatWindow;
extern XPLMMenuID pluginMenu;
extern int pluginMenuItem;
extern int planeWindowVisible;
extern int chatPinned;
extern int chatHasFocus;
extern int caretOn;
extern int chatAlertSeconds;
extern int chatAlert;
extern float chatAlpha;
extern std::string chatInput;
inline constexpr int kChatLineCount = 14;
// Seconds the chat console stays shown after chat traffic.
inline constexpr int kChatAlertSeconds = 9;
extern std::string chatLines[kChatLineCount];

// ---- Layout (pixels) -------------------------------------------------------------------------
inline constexpr int planeWindowHeight = 320;
inline constexpr int planeWindowWidth = 270;
inline constexpr int chatWindowHeight = 320;
inline constexpr int chatWindowWidth = 500;
inline constexpr int windowMargin = 20;

}  // namespace skyweave
