/*
 * Serves both windows and the menu from shared callbacks. drawWindow chooses the plane list or the
 * chat console by window handle, handleWindowMouse drags whichever window is pressed using the
 * drag state below, and handleMenu matches item strings to open the settings dialog or toggle the
 * list. The list shows the status line, a notice while planesHeld is 0, and one line per slot.
 */
#include "ui/plane_list_window.h"

#include <cstring>
#include <string>

#include "shell/session_state.h"
#include "ui/chat_console.h"
#include "ui/settings_dialog.h"

namespace skyweave {
namespace {

float kWhite[3] = {1.0f, 1.0f, 1.0f};
constexpr int kTextInset = 5;
constexpr int kStatusLineDrop = 20;
constexpr int kFirstSlotLineDrop = 34;
constexpr int kLineHeight = 14;
// Under the status line, where no slot is listed (slot 0 is the user's own aircraft).
constexpr const char* kPlanesHeldElsewhere = "Planes held by another plug-in";

// Drag state shared by both windows: offsets and size taken at the last press.
int dragOffsetX = 0;
int dragOffsetY = 0;
int dragWidth = 0;
int dragHeight = 0;
// Set by a press and cleared by a release; a drag with no press before it moves nothing.
int dragActive = 0;

std::string statusLine() {
  // With statusText "Ready", only tcpTxMark at "Tx" and the override set, this gives "Ready Tx o".
  std::string line = statusText + " " + tcpTxMark + tcpRxMark + udpTxMark + udpRxMark;
  if (planePathOverridden) {
    line += " o";
  }
  return line;
}

void drawPlaneList(int left, int top, int right, int bottom) {
  XPLMDrawTranslucentDarkBox(left, top, right, bottom);
  XPLMDrawString(kWhite, left + kTextInset, top - kStatusLineDrop, statusLine().c_str(), nullptr,
                 xplmFont_Basic);
  if (!planesHeld) {
    XPLMDrawString(kWhite, left + kTextInset, top - kStatusLineDrop - kLineHeight,
                   kPlanesHeldElsewhere, nullptr, xplmFont_Basic);
  }
  std::string line;
  for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
    line = std::to_string(slot) + ": " + planeCallsigns[slot] + " " + planeModelNames[slot];
    // Slot n sits 34 + 14n pixels below the top, e.g. 48 pixels for slot 1.
    XPLMDrawString(kWhite, left + kTextInset, top - kFirstSlotLineDrop - kLineHeight * slot,
                   line.c_str(), nullptr, xplmFont_Basic);
  }
}

void togglePlaneList() {
  // drawWindow also tests this flag, so the list is drawn only while it is 1.
  planeWindowVisible = 1 - planeWindowVisible;
  XPLMSetWindowIsVisible(planeWindow, planeWindowVisible);
}

}  // namespace

void drawWindow(XPLMWindowID window, void*) {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  XPLMGetWindowGeometry(window, &left, &top, &right, &bottom);
  if (window == planeWindow && planeWindowVisible == 1) {
    drawPlaneList(left, top, right, bottom);
  }
  if (window == chatWindow) {
    drawChatConsole(left, top, right, bottom);
  }
}

int handleWindowMouse(XPLMWindowID window, int x, int y, XPLMMouseStatus status, void*) {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  XPLMGetWindowGeometry(window, &left, &top, &right, &bottom);
  switch (status) {
    case xplm_MouseDown:
      if (window == chatWindow) {
        chatHasFocus = 1;
        XPLMTakeKeyboardFocus(chatWindow);
      } else {
        // A press on the plane list drops chat's focus flag and caret but does not move the
        // keyboard.
        chatHasFocus = 0;
        caretOn = 0;
      }
      dragOffsetX = x - left;
      dragOffsetY = y - top;
      dragWidth = right - left;
      // dragHeight is negative, top lying above bottom, so newTop + dragHeight gives the new
      // bottom.
      dragHeight = bottom - top;
      dragActive = 1;
      break;
    case xplm_MouseDrag:
      if (dragActive) {
        const int newLeft = x - dragOffsetX;
        const int newTop = y - dragOffsetY;
        XPLMSetWindowGeometry(window, newLeft, newTop, newLeft + dragWidth, newTop + dragHeight);
      }
      break;
    case xplm_MouseUp:
      dragActive = 0;
      break;
    default:
      break;
  }
  return 1;
}

void handleMenu(void*, void* itemRef) {
  const char* item = static_cast<const char*>(itemRef);
  if (item == nullptr) {
    return;
  }
  // Items are matched by their text, not by pointer.
  if (std::strcmp(item, kSettingsMenuItem) == 0) {
    openSettingsDialog();
  } else if (std::strcmp(item, kPlaneListMenuItem) == 0) {
    togglePlaneList();
  }
}

}  // namespace skyweave
