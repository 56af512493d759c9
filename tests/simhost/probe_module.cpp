// A small plug-in module for the loading tests: it uses every kind of registration, draws a
// window with text, a dark box and a GL frame, builds a small widget dialog, writes a file into
// the simulator's folder at start, shows the last message it received, and hands the multiplayer
// aircraft back when asked. Marker files in the simulator's folder change its behaviour:
// "refuse.txt" makes XPluginStart return 0; "leak.txt" makes XPluginStop leave its flight
// loop, window and menu item registered.
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin/shell/host_api.h"

namespace {

// Handles kept from XPluginStart so that XPluginStop can remove what it registered.
XPLMWindowID window = nullptr;
XPLMMenuID menu = nullptr;
int menuItem = -1;
XPWidgetID dialog = nullptr;
// Flight-loop passes so far, shown in the window as "Probe loops: N".
int loops = 0;
// Set to 1 by the menu's "hello" item, which switches the second line of window text.
int greeting = 0;
// Read from the leak marker at start; when set, XPluginStop leaves the flight loop, window and
// menu item registered.
bool leak = false;
// True only between a successful acquire and its release, so releasePlanes gives the aircraft back
// at most once.
bool holdsPlanes = false;
// Holds the text for the last received message; snprintf bounds each write to these 64 bytes.
char lastMessage[64] = "No message yet";

// A file in the simulator's folder.
std::string inSimulatorFolder(const char* name) {
  char folder[512] = "";
  // The name is appended with no separator added, so this relies on the system path ending with
  // one.
  XPLMGetSystemPath(folder);
  return std::string(folder) + name;
}

bool exists(const char* name) {
  if (FILE* file = std::fopen(inSimulatorFolder(name).c_str(), "r")) {
    std::fclose(file);
    return true;
  }
  return false;
}

float countLoops(float, float, int, void*) {
  ++loops;
  // A negative return asks to be called again after that many frames, so -1 means every frame and
  // loops counts frames.
  return -1.0f;
}

// A marker line in the 3-D scene.
int drawPhase(XPLMDrawingPhase, int, void*) {
  glBegin(GL_LINES);
  glVertex2f(0, 0);
  glVertex2f(0, 10);
  glEnd();
  return 1;
}

void drawWindow(XPLMWindowID id, void*) {
  int left, top, right, bottom;
  XPLMGetWindowGeometry(id, &left, &top, &right, &bottom);
  // Three text lines sit 20, 34 and 48 pixels below the window's top, 14 pixels apart.
  XPLMDrawTranslucentDarkBox(left, top, right, bottom);
  float white[3] = {1, 1, 1}, yellow[3] = {1, 1, 0.3f};
  char line[64];
  std::snprintf(line, sizeof line, "Probe loops: %d", loops);
  XPLMDrawString(white, left + 5, top - 20, line, nullptr, xplmFont_Basic);
  XPLMDrawString(yellow, left + 5, top - 34, greeting ? "Hello from the menu" : "No greeting yet",
                 nullptr, xplmFont_Basic);
  XPLMDrawString(white, left + 5, top - 48, lastMessage, nullptr, xplmFont_Basic);
  // Only alpha blending is enabled, so the 0.6-alpha blue quad is drawn translucent.
  XPLMSetGraphicsState(0, 0, 0, 0, 1, 0, 0);
  glColor4f(0.1f, 0.4f, 0.9f, 0.6f);
  glBegin(GL_QUADS);
  glVertex2f(left + 10, bottom + 40);
  glVertex2f(left + 10, bottom + 10);
  glVertex2f(right - 10, bottom + 10);
  glVertex2f(right - 10, bottom + 40);
  glEnd();
  glColor4f(1, 1, 1, 1);
  // The diagonal runs from the bottom-left to the top-right corner.
  glBegin(GL_LINES);
  glVertex2f(left, bottom);
  glVertex2f(right, top);
  glEnd();
}

void key(XPLMWindowID, char, XPLMKeyFlags, char, void*, int) {}
// Returning 1 takes every click in the window.
int mouse(XPLMWindowID, int, int, XPLMMouseStatus, void*) { return 1; }
// Returning 1 passes every key on unconsumed.
int sniff(char, XPLMKeyFlags, char, void*) { return 1; }
void handleMenu(void*, void* item) {
  // Only the item whose ref is "hello" sets the greeting; any other ref is ignored.
  if (std::strcmp(static_cast<const char*>(item), "hello") == 0) greeting = 1;
}

XPWidgetID makeButton(const char* label, int left, int top, int right, int type, int behavior,
                      int state) {
  // Buttons are 12 pixels high, with the same top as their caption, and are children of the global
  // dialog, so buildDialog must have set it first.
  XPWidgetID id =
      XPCreateWidget(left, top, right, top - 12, 1, label, 0, dialog, xpWidgetClass_Button);
  XPSetWidgetProperty(id, xpProperty_ButtonType, type);
  XPSetWidgetProperty(id, xpProperty_ButtonBehavior, behavior);
  XPSetWidgetProperty(id, xpProperty_ButtonState, state);
  return id;
}

void buildDialog() {
  const int left = 100, top = 600, right = 400, bottom = 330;
  // The IDs of the child widgets are not kept; XPluginStop destroys them together with this root.
  dialog = XPCreateWidget(left, top, right, bottom, 1, "Probe Settings", 1, nullptr,
                          xpWidgetClass_MainWindow);
  XPSetWidgetProperty(dialog, xpProperty_MainWindowHasCloseBoxes, 1);
  XPCreateWidget(left + 20, top - 40, right - 20, bottom + 20, 1, "", 0, dialog,
                 xpWidgetClass_SubWindow);
  XPCreateWidget(left + 40, top - 50, left + 140, top - 62, 1, "User ID:", 0, dialog,
                 xpWidgetClass_Caption);
  XPCreateWidget(left + 145, top - 50, left + 255, top - 62, 1, "pilot7", 0, dialog,
                 xpWidgetClass_TextField);
  XPCreateWidget(left + 40, top - 70, left + 140, top - 82, 1, "Password:", 0, dialog,
                 xpWidgetClass_Caption);
  XPWidgetID password = XPCreateWidget(left + 145, top - 70, left + 255, top - 82, 1, "secret", 0,
                                       dialog, xpWidgetClass_TextField);
  XPSetWidgetProperty(password, xpProperty_PasswordMode, 1);
  XPCreateWidget(left + 40, top - 110, left + 140, top - 122, 1, "Flight Mode:", 0, dialog,
                 xpWidgetClass_Caption);
  makeButton("Solo", left + 145, top - 110, left + 155, xpRadioButton, xpButtonBehaviorRadioButton,
             1);
  makeButton("Crewed", left + 190, top - 110, left + 200, xpRadioButton,
             xpButtonBehaviorRadioButton, 0);
  makeButton("Connect at startup", left + 145, top - 240, left + 155, xpRadioButton,
             xpButtonBehaviorCheckBox, 1);
  makeButton("Connect", left + 40, top - 240, left + 110, xpPushButton, xpButtonBehaviorPushButton,
             0);
  makeButton("Save & Close", left + 175, top - 260, left + 255, xpPushButton,
             xpButtonBehaviorPushButton, 0);
}

}  // namespace

extern "C" {

SKYWEAVE_EXPORT int XPluginStart(char* name, char* signature, char* description) {
  std::strcpy(name, "Probe");
  std::strcpy(signature, "org.skyweave.probe");
  std::strcpy(description, "Exercises the stand-in simulator");
  // The names are filled in before the refusal check so the loader can still report them.
  // Returning before any registration leaves nothing to clean up.
  if (exists("refuse.txt")) return 0;
  leak = exists("leak.txt");
  if (FILE* file = std::fopen(inSimulatorFolder("probe-started.txt").c_str(), "w"))
    std::fclose(file);

  XPLMRegisterFlightLoopCallback(countLoops, -1.0f, nullptr);
  XPLMRegisterDrawCallback(drawPhase, xplm_Phase_Modern3D, 0, nullptr);
  XPLMRegisterKeySniffer(sniff, 0, nullptr);
  int width, height;
  XPLMGetScreenSize(&width, &height);
  // The window sits 20 pixels in from the right edge, 270 wide and 320 tall, placed from the
  // screen size.
  window = XPLMCreateWindow(width - 290, height - 360, width - 20, height - 680, 1, drawWindow, key,
                            mouse, nullptr);
  menuItem = XPLMAppendMenuItem(XPLMFindPluginsMenu(), "Probe", nullptr, 1);
  // The submenu hangs from the item just appended, and its handler receives each item's ref.
  menu = XPLMCreateMenu("Probe Menu", XPLMFindPluginsMenu(), menuItem, handleMenu, nullptr);
  XPLMAppendMenuItem(menu, "Say Hello", const_cast<char*>("hello"), 1);
  buildDialog();
  return 1;
}

SKYWEAVE_EXPORT int XPluginEnable(void) {
  holdsPlanes = XPLMAcquirePlanes(nullptr, nullptr, nullptr) == 1;
  // The count is set only when the aircraft were granted, because doing so without holding them is
  // misuse.
  if (holdsPlanes) XPLMSetActiveAircraftCount(20);
  return 1;
}

void releasePlanes() {
  if (!holdsPlanes) return;
  // The count is dropped to 1 while the aircraft are still held, since changing it after release
  // would be misuse.
  XPLMSetActiveAircraftCount(1);
  XPLMReleasePlanes();
  holdsPlanes = false;
}

SKYWEAVE_EXPORT void XPluginDisable(void) { releasePlanes(); }

SKYWEAVE_EXPORT void XPluginStop(void) {
  // The 1 also destroys every child widget, so one call clears the whole dialog.
  XPDestroyWidget(dialog, 1);
  XPLMDestroyMenu(menu);
  XPLMUnregisterKeySniffer(sniff, 0, nullptr);
  XPLMUnregisterDrawCallback(drawPhase, xplm_Phase_Modern3D, 0, nullptr);
  // With the leak marker, the flight loop, window and menu item stay registered for the simulator
  // to report and drop.
  if (leak) return;
  XPLMRemoveMenuItem(XPLMFindPluginsMenu(), menuItem);
  XPLMDestroyWindow(window);
  XPLMUnregisterFlightLoopCallback(countLoops, nullptr);
}

SKYWEAVE_EXPORT void XPluginReceiveMessage(XPLMPluginID from, int message, void*) {
  std::snprintf(lastMessage, sizeof lastMessage, "Message %d from %d", message, from);
  // Every message is recorded for the window. The plane-release request also gives up the
  // aircraft, so the plug-in that asked can take them.
  if (message == XPLM_MSG_RELEASE_PLANES) releasePlanes();
}

}  // extern "C"
