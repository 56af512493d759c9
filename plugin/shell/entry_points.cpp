// The five entry points: start builds everything once, enable takes the multiplayer aircraft
// (and may connect), disable hands them back, stop tears down what start built; of the
// simulator's messages, a request to release the multiplayer aircraft is answered.
#include <cstring>

#include "aircraft/copilot_view.h"
#include "aircraft/multiplayer_aircraft.h"
#include "aircraft/own_aircraft.h"
#include "inbound/frame_placement.h"
#include "inbound/model_matching.h"
#include "inbound/receive_loop.h"
#include "inbound/remote_aircraft.h"
#include "link/connection.h"
#include "link/monotonic_clock.h"
#include "link/reports.h"
#include "link/sockets.h"
#include "prefs/preferences.h"
#include "shell/host_api.h"
#include "shell/random_source.h"
#include "shell/session_state.h"
#include "ui/chat_console.h"
#include "ui/plane_list_window.h"
#include "ui/settings_dialog.h"
#include "wire/server_records.h"

namespace skyweave {
namespace {

constexpr const char* kPluginName = "Skyweave";
constexpr const char* kPluginSignature = "net.skyweave.client";
constexpr const char* kPluginDescription =
    "A plugin that provides for high-res network play. (Alpha releases)";

// The callback schedule, registered in this order and removed in the same order at stop. The
// position report and the co-pilot view run on every frame, after the flight model has moved
// the aircraft: the report still goes out once per receive pass, the view check each frame.
constexpr int kAfterWindows = 0;

struct FlightLoopRegistration {
  XPLMFlightLoop_f callback;
  float firstIntervalSeconds;
};
constexpr FlightLoopRegistration kFlightLoops[] = {
    {receiveTraffic, 0.03f}, {sendIdentityReport, 10.0f},
    {blinkCaret, 1.0f},      {countDownChatAlert, 1.0f},
    {fadeChat, 0.1f},        {walkAircraftFolder, 0.25f},
};

constexpr float kEveryFrame = -1.0f;
constexpr int kFromNow = 1;
XPLMFlightLoopID frameLoop = nullptr;

// Before the frame is drawn: the aircraft placed for its instant, then the user's own report.
float runFrameWork(float, float, int, void*) {
  if (placingAircraftEachFrame()) {
    readDatagrams();
    placeAircraftForFrame(monotonicSeconds());
  }
  sendPositionReport();
  adjustCopilotView();
  return kEveryFrame;
}

// Copies text into a host buffer of 256 bytes.
void copyToHostBuffer(char* buffer, const char* text) {
  std::strncpy(buffer, text, 255);
  buffer[255] = '\0';
}

// A client number in 0..32767 from the system's random source, so that two pilots who start in
// the same second do not collide.
int drawClientId() { return randomSixteenBits() & 0x7fff; }

void createMenu() {
  XPLMMenuID pluginsMenu = XPLMFindPluginsMenu();
  pluginMenuItem = XPLMAppendMenuItem(pluginsMenu, kPluginName, nullptr, 1);
  pluginMenu = XPLMCreateMenu("Plane Window", pluginsMenu, pluginMenuItem, handleMenu, nullptr);
  XPLMAppendMenuItem(pluginMenu, "Control & Settings", const_cast<char*>(kSettingsMenuItem), 1);
  XPLMAppendMenuItem(pluginMenu, "Toggle Plane List", const_cast<char*>(kPlaneListMenuItem), 1);
}

// The plug-ins menu item goes with the submenu: left behind, it would lead to a destroyed menu.
void destroyMenu() {
  XPLMDestroyMenu(pluginMenu);
  XPLMRemoveMenuItem(XPLMFindPluginsMenu(), pluginMenuItem);
  pluginMenu = nullptr;
  pluginMenuItem = -1;
}

void createWindows() {
  int width = 0;
  int height = 0;
  XPLMGetScreenSize(&width, &height);
  const int planeTop = height - windowMargin - chatWindowHeight - windowMargin;
  planeWindow =
      XPLMCreateWindow(width - windowMargin - planeWindowWidth, planeTop, width - windowMargin,
                       planeTop - planeWindowHeight, planeWindowVisible, drawWindow,
                       handleWindowKey, handleWindowMouse, nullptr);
  chatWindow =
      XPLMCreateWindow(width - windowMargin - chatWindowWidth, height - windowMargin,
                       width - windowMargin, height - windowMargin - chatWindowHeight, chatPinned,
                       drawWindow, handleWindowKey, handleWindowMouse, nullptr);
}

void destroyWindows() {
  XPLMDestroyWindow(planeWindow);
  XPLMDestroyWindow(chatWindow);
  planeWindow = nullptr;
  chatWindow = nullptr;
}

void registerCallbacks() {
  XPLMCreateFlightLoop_t frameWork{sizeof(XPLMCreateFlightLoop_t),
                                   xplm_FlightLoop_Phase_AfterFlightModel, runFrameWork, nullptr};
  frameLoop = XPLMCreateFlightLoop(&frameWork);
  XPLMScheduleFlightLoop(frameLoop, kEveryFrame, kFromNow);
  XPLMRegisterKeySniffer(sniffKey, kAfterWindows, nullptr);
  for (const FlightLoopRegistration& loop : kFlightLoops) {
    XPLMRegisterFlightLoopCallback(loop.callback, loop.firstIntervalSeconds, nullptr);
  }
}

void unregisterCallbacks() {
  XPLMDestroyFlightLoop(frameLoop);
  frameLoop = nullptr;
  XPLMUnregisterKeySniffer(sniffKey, kAfterWindows, nullptr);
  for (const FlightLoopRegistration& loop : kFlightLoops) {
    XPLMUnregisterFlightLoopCallback(loop.callback, nullptr);
  }
}

}  // namespace
}  // namespace skyweave

using namespace skyweave;

int XPluginStart(char* name, char* signature, char* description) {
  copyToHostBuffer(name, kPluginName);
  copyToHostBuffer(signature, kPluginSignature);
  copyToHostBuffer(description, kPluginDescription);

  socketsStarted = startSockets();

  for (int slot = 0; slot < kSlotCount; ++slot) {
    planes[slot].bind(slot);
  }
  createMenu();
  bindOwnAircraftReferences();
  clientId = drawClientId();
  loadPreferences();
  createWindows();
  registerCallbacks();

  statusText = "Network Traffic:";
  tcpTxMark = "  ";
  tcpRxMark = "  ";
  udpTxMark = "  ";
  udpRxMark = "  ";
  return 1;
}

void XPluginStop(void) {
  destroyWindows();
  destroyMenu();
  destroySettingsDialog();
  unregisterCallbacks();
  releaseMultiplayerAircraft();
  if (socketsStarted) {
    stopSockets();
    socketsStarted = 0;
  }
}

int XPluginEnable(void) {
  checkViewOnlyMarker();
  loadPreferences();
  takeMultiplayerAircraft();
  if (preferences.connectAtStartup != 0) {
    connectToServer();
  }
  return 1;
}

void XPluginDisable(void) {
  disconnectFromServer();
  releaseMultiplayerAircraft();
}

// Another plug-in asks for the multiplayer aircraft: they are handed back when no session is
// open, or once it ends, and asked for again only at the next enable or connection, so that two
// polite plug-ins do not pass them to and fro. New scenery may have moved the local origin from
// under the aircraft shown.
void XPluginReceiveMessage(XPLMPluginID, int message, void*) {
  if (message == XPLM_MSG_RELEASE_PLANES) {
    answerAircraftRequest();
  } else if (message == XPLM_MSG_SCENERY_LOADED) {
    placeShownAircraftAgain();
  }
}
