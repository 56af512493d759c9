/*
 * Runs the chat console from flight-loop, key and draw callbacks that share the session state.
 * sniffKey and handleWindowKey set chatPinned, focus and the typed line, and Enter restarts the
 * alert count and sends the line. countDownChatAlert turns that count into chatAlert once a
 * second, and fadeChat moves chatAlpha towards the ceiling or zero every hundredth of a second,
 * hiding the window at zero. drawChatConsole draws only while chatAlpha is above zero.
 */
#include "ui/chat_console.h"

#include <string>

#include "link/connection.h"
#include "shell/session_state.h"
#include "wire/client_messages.h"

namespace skyweave {
namespace {

constexpr char kTab = 9;

// The fade runs in single precision towards a ceiling, ten steps each way; the step is the
// ceiling's tenth in double precision, so ten steps down end a hair below zero.
constexpr float kFadeCeiling = 0.69f;
constexpr double kFadeStep = static_cast<double>(kFadeCeiling) / 10.0;

float kHistoryGreen[3] = {0.5f, 1.0f, 0.5f};
float kInputYellow[3] = {1.0f, 1.0f, 0.3f};
constexpr int kTextInset = 5;
constexpr int kFirstLineRise = 300;
constexpr int kLineHeight = 20;
constexpr int kInputLineRise = 20;
constexpr int kCountdownInset = 15;
constexpr int kCountdownRise = 14;

bool isKeyDown(XPLMKeyFlags flags) { return (flags & xplm_DownFlag) != 0; }

void sendChatLine() {
  // The alert restarts even when not connected, which keeps the console shown; the typed text then
  // stays for a later try.
  chatAlertSeconds = kChatAlertSeconds;
  if (!connected) {
    return;
  }
  tcpTxMark = "Tx";
  lastSendResult = sendStreamMessage(buildChatMessage(clientId, chatInput));
  chatInput.clear();
}

}  // namespace

float blinkCaret(float, float, int, void*) {
  if (chatHasFocus) {
    caretOn = 1 - caretOn;
  }
  return 0.5f;
}

float countDownChatAlert(float, float, int, void*) {
  // Set to 9 by a send, the count reaches 0 on the ninth call; chatAlert stays set through that
  // call and clears on the tenth.
  if (chatAlertSeconds > 0) {
    --chatAlertSeconds;
    chatAlert = 1;
  } else {
    chatAlert = 0;
  }
  return 1.0f;
}

float fadeChat(float, float, int, void*) {
  if (chatPinned == 1 || chatAlert == 1) {
    if (chatAlpha < kFadeCeiling) {
      chatAlpha = static_cast<float>(chatAlpha + kFadeStep);
    }
  } else if (chatAlpha > 0.0f) {
    chatAlpha = static_cast<float>(chatAlpha - kFadeStep);
  }
  // The window hides on the step that takes the level to zero or below.
  XPLMSetWindowIsVisible(chatWindow, chatAlpha > 0.0f ? 1 : 0);
  return 0.01f;
}

int sniffKey(char key, XPLMKeyFlags flags, char, void*) {
  // A Tab release also returns 1 and reaches the simulator.
  if (key != kTab || !isKeyDown(flags)) {
    return 1;
  }
  if (chatPinned == 0) {
    chatPinned = 1;
    XPLMTakeKeyboardFocus(chatWindow);
    chatHasFocus = 1;
    caretOn = 1;
  } else {
    chatPinned = 0;
  }
  return 0;
}

void handleWindowKey(XPLMWindowID window, char key, XPLMKeyFlags flags, char, void*,
                     int losingFocus) {
  if (window != chatWindow) {
    chatHasFocus = 0;
    caretOn = 0;
    return;
  }
  if (losingFocus || !isKeyDown(flags)) {
    return;
  }
  chatHasFocus = 1;
  caretOn = 1;
  // Through signed char, bytes above 127 turn negative and match no branch below.
  const int code = static_cast<signed char>(key);
  if (code == 8 || code == 127) {
    if (!chatInput.empty()) {
      chatInput.pop_back();
    }
  } else if (code == kTab) {
    // chatPinned stays as it is, so the console remains shown without the keyboard.
    XPLMTakeKeyboardFocus(nullptr);
    caretOn = 0;
    chatHasFocus = 0;
  } else if (code == 13) {
    sendChatLine();
  } else if (code >= 32 && code <= 126) {
    chatInput += static_cast<char>(code);
  }
}

void drawChatConsole(int left, int top, int right, int bottom) {
  if (!(chatAlpha > 0.0f)) {
    return;
  }
  drawChatFrame(left, top, right, bottom, chatHasFocus, chatAlpha);
  // While fading out, neither pinned nor alerted, only the frame is drawn.
  if (chatPinned || chatAlert) {
    int wrapWidth = right - left;
    for (int line = 0; line < kChatLineCount; ++line) {
      if (!chatLines[line].empty()) {
        XPLMDrawString(kHistoryGreen, left + kTextInset,
                       bottom + kFirstLineRise - kLineHeight * line, chatLines[line].c_str(),
                       &wrapWidth, xplmFont_Basic);
      }
    }
    std::string input = chatInput;
    if (chatHasFocus) {
      input += caretOn ? "|" : " ";
    }
    XPLMDrawString(kInputYellow, left + kTextInset, bottom + kInputLineRise, input.c_str(),
                   &wrapWidth, xplmFont_Basic);
  }
  if (!chatPinned && chatAlert) {
    // One above the count, so it reads 9 after the first second and 1 during the last.
    const std::string countdown = std::to_string(chatAlertSeconds + 1);
    XPLMDrawString(kInputYellow, right - kCountdownInset, bottom + kCountdownRise,
                   countdown.c_str(), nullptr, xplmFont_Basic);
  }
}

void drawChatFrame(int left, int top, int right, int bottom, int focused, float alpha) {
  const float l = static_cast<float>(left);
  const float t = static_cast<float>(top);
  const float r = static_cast<float>(right);
  const float b = static_cast<float>(bottom);
  // Fog and lighting off, as all 2-D drawing wants: lit, the quad would not take its colour.
  XPLMSetGraphicsState(0, 0, 0, 0, 1, 0, 0);
  glColor4f(0.1f, 0.1f, 0.1f, alpha);
  glBegin(GL_QUADS);
  glVertex2f(r, b);
  glVertex2f(l, b);
  glVertex2f(l, t);
  glVertex2f(r, t);
  glEnd();
  if (focused) {
    // Focused, the outline's alpha is 0.5 at level 0 and about 0.85 at the ceiling.
    glColor4f(1.0f, 1.0f, 1.0f, static_cast<float>(alpha * 0.5 + 0.5));
  } else {
    glColor4f(0.0f, 0.0f, 0.0f, alpha);
  }
  glBegin(GL_LINES);
  glVertex2f(r, b);
  glVertex2f(l, b);
  glVertex2f(l, b);
  glVertex2f(l, t);
  glVertex2f(l, t);
  glVertex2f(r, t);
  glVertex2f(r, t);
  glVertex2f(r, b);
  glEnd();
}

}  // namespace skyweave
