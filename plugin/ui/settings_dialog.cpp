#include "ui/settings_dialog.h"

#include <algorithm>
#include <string>

#include "link/connection.h"
#include "prefs/preferences.h"
#include "shell/session_state.h"

namespace skyweave {
namespace {

constexpr int kDialogWidth = 300;
constexpr int kDialogHeight = 300;
constexpr int kCaptionWidth = 100;
constexpr int kFieldGap = 5;
constexpr int kFieldWidth = 110;
constexpr int kRowHeight = 12;
constexpr int kToggleWidth = 10;

// Field limits in characters.
constexpr int kUserIdLimit = 15;
constexpr int kPasswordLimit = 25;
constexpr int kCallsignLimit = 15;
constexpr int kCrewIdLimit = 15;
constexpr int kServerLimit = 63;

XPWidgetID settingsSubWindow, userIdCaption, userIdField, passwordCaption, passwordField,
    callsignCaption, callsignField, flightModeCaption, soloButton, crewedButton, crewIdCaption,
    crewIdField, positionCaption, pilotButton, coPilotButton, navigatorButton,
    flightEngineerButton, serverCaption, serverField, connectButton, disconnectButton,
    connectAtStartupButton, cancelButton, applyButton, saveCloseButton;

// Shown only in crewed mode.
XPWidgetID* const kCrewWidgets[] = {&crewIdCaption, &crewIdField,   &positionCaption,
                                    &pilotButton,   &coPilotButton, &navigatorButton,
                                    &flightEngineerButton};
// The seat buttons, by cockpitPosition.
XPWidgetID* const kSeatButtons[] = {&pilotButton, &coPilotButton, &navigatorButton,
                                    &flightEngineerButton};

// Where the dialog's parts go: the dialog's edges, the caption and field columns, and rows that
// step down by the window margin from the top.
struct DialogLayout {
  int left, top, right, bottom;
  int captionLeft, captionRight, fieldLeft, fieldRight;

  int rowTop(double row) const { return static_cast<int>(top - row * windowMargin); }
};

DialogLayout layoutFor(int width, int height) {
  int screenWidth = 0;
  int screenHeight = 0;
  XPLMGetScreenSize(&screenWidth, &screenHeight);
  DialogLayout layout{};
  layout.left = screenWidth - windowMargin - planeWindowWidth - windowMargin - width;
  layout.top = screenHeight - windowMargin - chatWindowHeight - windowMargin;
  layout.right = layout.left + width;
  layout.bottom = layout.top - height;
  layout.captionLeft = layout.left + 2 * windowMargin;
  layout.captionRight = layout.captionLeft + kCaptionWidth;
  layout.fieldLeft = layout.captionRight + kFieldGap;
  layout.fieldRight = layout.fieldLeft + kFieldWidth;
  return layout;
}

XPWidgetID createChild(int left, int top, int right, bool shown,
                       const std::string& descriptor, XPWidgetClass widgetClass) {
  return XPCreateWidget(left, top, right, top - kRowHeight, shown ? 1 : 0, descriptor.c_str(), 0,
                        settingsWidget, widgetClass);
}

XPWidgetID createCaption(const DialogLayout& layout, double row, const char* label, bool shown) {
  return createChild(layout.captionLeft, layout.rowTop(row), layout.captionRight, shown, label,
                     xpWidgetClass_Caption);
}

XPWidgetID createTextField(const DialogLayout& layout, double row, const std::string& text,
                           bool shown) {
  XPWidgetID field = createChild(layout.fieldLeft, layout.rowTop(row), layout.fieldRight, shown,
                                 text, xpWidgetClass_TextField);
  XPSetWidgetProperty(field, xpProperty_TextFieldType, xpTextEntryField);
  return field;
}

XPWidgetID createButton(int left, int top, int right, bool shown,
                        const char* label, int type, int behavior) {
  XPWidgetID button = createChild(left, top, right, shown, label, xpWidgetClass_Button);
  XPSetWidgetProperty(button, xpProperty_ButtonType, type);
  XPSetWidgetProperty(button, xpProperty_ButtonBehavior, behavior);
  return button;
}

XPWidgetID createRadioButton(const DialogLayout& layout, int left, double row, const char* label,
                             bool shown) {
  return createButton(left, layout.rowTop(row), left + kToggleWidth, shown, label,
                      xpRadioButton, xpButtonBehaviorRadioButton);
}

XPWidgetID createPushButton(const DialogLayout& layout, int left, int right, double row,
                            const char* label, bool shown) {
  return createButton(left, layout.rowTop(row), right, shown, label, xpPushButton,
                      xpButtonBehaviorPushButton);
}

void setState(XPWidgetID button, int state) {
  XPSetWidgetProperty(button, xpProperty_ButtonState, state);
}

int stateOf(XPWidgetID button) {
  return static_cast<int>(XPGetWidgetProperty(button, xpProperty_ButtonState, nullptr));
}

void showCrewWidgets(bool shown) {
  for (XPWidgetID* widget : kCrewWidgets) {
    shown ? XPShowWidget(*widget) : XPHideWidget(*widget);
  }
}

void selectFlightMode(int mode) {
  showCrewWidgets(mode == 1);
  setState(soloButton, mode == 0 ? 1 : 0);
  setState(crewedButton, mode == 1 ? 1 : 0);
}

void selectSeat(int seat) {
  for (int button = 0; button < 4; ++button) {
    setState(*kSeatButtons[button], button == seat ? 1 : 0);
  }
}

void showConnectionButtons() {
  if (connected) {
    XPHideWidget(connectButton);
    XPShowWidget(disconnectButton);
  } else {
    XPShowWidget(connectButton);
    XPHideWidget(disconnectButton);
  }
}

// The field's text cut to limit characters.
std::string fieldText(XPWidgetID field, int limit) {
  std::string text(static_cast<std::size_t>(limit), '\0');
  const int length = XPGetWidgetDescriptor(field, text.data(), limit);
  text.resize(static_cast<std::size_t>(std::max(0, std::min(length, limit))));
  return text;
}

void hideDialog() {
  if (settingsCreated == 1) {
    XPHideWidget(settingsWidget);
  }
}

// Apply and Save & Close: the dialog's values into the settings, then the settings file.
bool applySettings() {
  preferences.userID = fieldText(userIdField, kUserIdLimit);
  preferences.password = fieldText(passwordField, kPasswordLimit);
  preferences.callsign = fieldText(callsignField, kCallsignLimit);
  preferences.crewID = fieldText(crewIdField, kCrewIdLimit);
  preferences.server = fieldText(serverField, kServerLimit);
  if (stateOf(soloButton) == 1) {
    preferences.flightMode = 0;
    preferences.cockpitPosition = 0;
  } else if (stateOf(crewedButton) == 1) {
    preferences.flightMode = 1;
    for (int seat = 0; seat < 4; ++seat) {
      if (stateOf(*kSeatButtons[seat]) == 1) {
        preferences.cockpitPosition = seat;
        break;
      }
    }
  }
  preferences.connectAtStartup = stateOf(connectAtStartupButton);
  if (!savePreferences()) {
    statusText = "Settings Not Saved";
    return false;
  }
  return true;
}

int handleButtonStateChanged(XPWidgetID button) {
  if (button == soloButton) {
    selectFlightMode(0);
    return 1;
  }
  if (button == crewedButton) {
    selectFlightMode(1);
    return 1;
  }
  for (int seat = 0; seat < 4; ++seat) {
    if (button == *kSeatButtons[seat]) {
      selectSeat(seat);
      return 1;
    }
  }
  return 0;
}

int handlePushButton(XPWidgetID button) {
  if (button == connectButton && !connected) {
    connectToServer();
    if (connected) {
      XPHideWidget(connectButton);
      XPShowWidget(disconnectButton);
    }
    return 0;
  }
  if (button == disconnectButton && connected) {
    disconnectFromServer();
    if (!connected) {
      XPHideWidget(disconnectButton);
      XPShowWidget(connectButton);
    }
    return 0;
  }
  if (button == cancelButton) {
    hideDialog();
    return 1;
  }
  if (button == applyButton || button == saveCloseButton) {
    // A failed save keeps the dialog open so the pilot sees the settings were not stored.
    if (applySettings() && button == saveCloseButton) {
      hideDialog();
    }
    return 1;
  }
  return 0;
}

}  // namespace

void createSettingsDialog(int width, int height) {
  const DialogLayout layout = layoutFor(width, height);
  const int m = windowMargin;
  settingsWidget = XPCreateWidget(layout.left, layout.top, layout.right, layout.bottom, 1,
                                  "Control & Settings", 1, nullptr, xpWidgetClass_MainWindow);
  XPSetWidgetProperty(settingsWidget, xpProperty_MainWindowHasCloseBoxes, 0);

  settingsSubWindow =
      XPCreateWidget(layout.left + m, layout.top - 2 * m, layout.right - m, layout.bottom + m, 1,
                     "", 0, settingsWidget, xpWidgetClass_SubWindow);
  XPSetWidgetProperty(settingsSubWindow, xpProperty_SubWindowType, xpSubWindowStyle_SubWindow);

  userIdCaption = createCaption(layout, 2.5, "User ID:", true);
  userIdField = createTextField(layout, 2.5, preferences.userID, true);
  passwordCaption = createCaption(layout, 3.5, "Password:", true);
  passwordField = createTextField(layout, 3.5, preferences.password, true);
  XPSetWidgetProperty(passwordField, xpProperty_PasswordMode, 1);
  callsignCaption = createCaption(layout, 4.5, "Call/Nickname:", true);
  callsignField = createTextField(layout, 4.5, preferences.callsign, true);

  flightModeCaption = createCaption(layout, 5.5, "Flight Mode:", true);
  soloButton = createRadioButton(layout, layout.fieldLeft, 5.5, "Solo", true);
  crewedButton = createRadioButton(layout, layout.fieldLeft + 45, 5.5, "Crewed", true);
  crewIdCaption = createCaption(layout, 6.5, "Crew ID:", false);
  crewIdField = createTextField(layout, 6.5, preferences.crewID, false);
  positionCaption = createCaption(layout, 7.5, "Position:", false);
  pilotButton = createRadioButton(layout, layout.fieldLeft, 7.5, "Pilot", false);
  coPilotButton = createRadioButton(layout, layout.fieldLeft, 8.5, "Co-Pilot", false);
  navigatorButton = createRadioButton(layout, layout.fieldLeft, 9.5, "Navigator", false);
  flightEngineerButton =
      createRadioButton(layout, layout.fieldLeft, 10.5, "Flight Engineer", false);

  serverCaption = createCaption(layout, 11, "Server:", true);
  serverField = createTextField(layout, 11, preferences.server, true);

  connectButton = createPushButton(layout, layout.captionLeft, layout.captionRight - 30, 12,
                                   "Connect", !connected);
  disconnectButton = createPushButton(layout, layout.captionLeft, layout.captionRight - 30, 12,
                                      "Disconnect", connected != 0);
  connectAtStartupButton =
      createButton(layout.fieldLeft, layout.rowTop(12), layout.fieldLeft + kToggleWidth,
                   true, "Connect at startup", xpRadioButton, xpButtonBehaviorCheckBox);
  setState(connectAtStartupButton, preferences.connectAtStartup);

  cancelButton = createPushButton(layout, layout.fieldLeft - 80, layout.fieldLeft - 25, 13,
                                  "Cancel", true);
  applyButton = createPushButton(layout, layout.fieldLeft - 20, layout.fieldLeft + 25, 13,
                                 "Apply", true);
  saveCloseButton = createPushButton(layout, layout.fieldLeft + 30, layout.fieldRight, 13,
                                     "Save & Close", true);

  refreshSettingsDialog();
  XPAddWidgetCallback(settingsWidget, handleSettingsWidget);
}

void refreshSettingsDialog() {
  if (preferences.flightMode == 0 || preferences.flightMode == 1) {
    selectFlightMode(preferences.flightMode);
  }
  showConnectionButtons();
  setState(connectAtStartupButton, preferences.connectAtStartup);
  if (preferences.cockpitPosition >= 0 && preferences.cockpitPosition < 4) {
    selectSeat(preferences.cockpitPosition);
  }
  XPSetWidgetDescriptor(userIdField, preferences.userID.c_str());
  XPSetWidgetDescriptor(passwordField, preferences.password.c_str());
  XPSetWidgetDescriptor(callsignField, preferences.callsign.c_str());
  XPSetWidgetDescriptor(crewIdField, preferences.crewID.c_str());
  XPSetWidgetDescriptor(serverField, preferences.server.c_str());
}

void openSettingsDialog() {
  if (settingsCreated == 0) {
    createSettingsDialog(kDialogWidth, kDialogHeight);
    settingsCreated = 1;
  } else if (XPIsWidgetVisible(settingsWidget) == 0) {
    refreshSettingsDialog();
    XPShowWidget(settingsWidget);
  }
}

void destroySettingsDialog() {
  if (settingsCreated == 1) {
    XPDestroyWidget(settingsWidget, 1);
    settingsWidget = nullptr;
    settingsCreated = 0;
  }
}

int handleSettingsWidget(XPWidgetMessage message, XPWidgetID, intptr_t param1, intptr_t param2) {
  const auto widget = reinterpret_cast<XPWidgetID>(param1);
  switch (message) {
    case xpMessage_CloseButtonPushed:
      hideDialog();
      return 1;
    case xpMsg_ButtonStateChanged:
      return param2 == 1 ? handleButtonStateChanged(widget) : 0;
    case xpMsg_PushButtonPressed:
      return handlePushButton(widget);
    default:
      return 0;
  }
}

}  // namespace skyweave
