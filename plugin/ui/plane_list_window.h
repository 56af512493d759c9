// The status line and plane list, the window callbacks both windows share, and the menu.
#pragma once

#include "shell/host_api.h"

namespace skyweave {

// Item references of the plug-in's submenu.
inline constexpr const char* kSettingsMenuItem = "1";
inline constexpr const char* kPlaneListMenuItem = "2";

// Draw callback of both windows: the plane list for planeWindow, the chat console for chatWindow.
void drawWindow(XPLMWindowID window, void* refcon);

// Mouse callback of both windows: a press gives the chat console the keyboard (or takes its
// caret away), and press, drag and release move the window. Always returns 1.
int handleWindowMouse(XPLMWindowID window, int x, int y, XPLMMouseStatus status, void* refcon);

// Menu handler: "1" opens the settings dialog, "2" shows or hides the plane list.
void handleMenu(void* menuRef, void* itemRef);

}  // namespace skyweave
