#include "shell/session_state.h"

namespace skyweave {

int tcpSocket = kNoSocket;
int udpSocket = kNoSocket;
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
std::string planeModelNames[kSlotCount] = {
    "Plane 0",  "Plane 1",  "Plane 2",  "Plane 3",  "Plane 4",  "Plane 5",  "Plane 6",
    "Plane 7",  "Plane 8",  "Plane 9",  "Plane 10", "Plane 11", "Plane 12", "Plane 13",
    "Plane 14", "Plane 15", "Plane 16", "Plane 17", "Plane 18", "Plane 19",
};
int planesHeld = 0;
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
XPWidgetID settingsWidget = nullptr;
int settingsCreated = 0;

}  // namespace skyweave
