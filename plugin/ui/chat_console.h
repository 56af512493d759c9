// The chat console: a fading window with the last fourteen chat lines and the line being typed,
// opened with Tab and for a few seconds by arriving chat.
#pragma once

#include "shell/host_api.h"

namespace skyweave {

// Flight loop: flips the caret while the console has the keyboard. Returns 0.5.
float blinkCaret(float sinceLastCall, float sinceLastFlightLoop, int counter, void* refcon);

// Flight loop: counts the chat alert down once a second and keeps chatAlert set while it runs.
// Returns 1.
float countDownChatAlert(float sinceLastCall, float sinceLastFlightLoop, int counter, void* refcon);

// Flight loop: moves the console's fade level one step towards shown (pinned or alert) or
// hidden, and shows the window while the level is above 0. Returns 0.01.
float fadeChat(float sinceLastCall, float sinceLastFlightLoop, int counter, void* refcon);

// Key sniffer after the windows: Tab pins the console and gives it the keyboard, or unpins it.
// Returns 0 to consume Tab, 1 to pass every other key on.
int sniffKey(char key, XPLMKeyFlags flags, char virtualKey, void* refcon);

// Key callback of both windows: editing, sending on Enter, Tab hands the keyboard back.
void handleWindowKey(XPLMWindowID window, char key, XPLMKeyFlags flags, char virtualKey,
                     void* refcon, int losingFocus);

// The chat branch of the shared draw callback.
void drawChatConsole(int left, int top, int right, int bottom);

// The console's backing quad and its outline (white while focused).
void drawChatFrame(int left, int top, int right, int bottom, int focused, float alpha);

}  // namespace skyweave
