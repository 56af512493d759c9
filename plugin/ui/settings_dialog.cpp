#include "ui/settings_dialog.h"

#include <algorithm>
#include <span>
#include <string>

#include "link/connection.h"
#include "prefs/preferences.h"
#include "shell/host_api.h"
#include "shell/session_state.h"
#include "wire/vocabulary.h"

namespace skyweave {
namespace {

XPWidgetID settingsWidget = nullptr;  // the main window; null until the dialog is created
XPWidgetID settingsSubWindow, userIdCaption, userIdField, passwordCaption, passwordField,
    callsignCaption, callsignField, flightModeCaption, soloButton, crewedButton, crewIdCaption,
    crewIdField, positionCaption, pilotButton, coPilotButton, navigatorButton, flightEngineerButton,
    serverCaption, serverField, connectButton, disconnectButton, connectAtStartupButton,
    cancelButton, applyButton, saveCloseButton;

// ---- Layout (pixels) ---------------------------------------------------------------------------
// The dialog stands a window margin left of the plane list's first place, its top level with it.
// Every label fits its widget in the basic font at 8 pixels a glyph, and each row of 16 pixels
// has its own place, the Server row below the seats included.
constexpr int kDialogWidth = 360;
constexpr int kDialogHeight = 320;
constexpr int kRowHeight = 16;

// A widget's left and right edges, from the dialog's left edge.
struct Span {
  int left, right;
};
constexpr Span kCaptionColumn{2 * windowMargin, 2 * windowMargin + 115};
constexpr Span kFieldColumn{kCaptionColumn.right + 5, kCaptionColumn.right + 165};
constexpr int kFieldLeft = kFieldColumn.left;
// Radio buttons and the check box are 10 pixels wide; the host draws the label after the box.
constexpr Span toggleAt(int left) { return {left, left + 10}; }

enum Kind { kCaption, kTextField, kPasswordField, kRadio, kCheckBox, kPushButton };
enum Shown { kAlways, kWhenCrewed, kWhenDisconnected, kWhenConnected };

struct WidgetPlan {
  XPWidgetID* handle;
  Kind kind;
  const char* label;  // text fields start empty and are filled from the settings
  Span span;
  double row;  // its top lies row window margins below the dialog's top
  Shown shown;
};

// The widgets inside the dialog, in the order of creation.
constexpr WidgetPlan kWidgets[] = {
    {&userIdCaption, kCaption, "User ID:", kCaptionColumn, 2.5, kAlways},
    {&userIdField, kTextField, "", kFieldColumn, 2.5, kAlways},
    {&passwordCaption, kCaption, "Password:", kCaptionColumn, 3.5, kAlways},
    {&passwordField, kPasswordField, "", kFieldColumn, 3.5, kAlways},
    {&callsignCaption, kCaption, "Call/Nickname:", kCaptionColumn, 4.5, kAlways},
    {&callsignField, kTextField, "", kFieldColumn, 4.5, kAlways},
    {&flightModeCaption, kCaption, "Flight Mode:", kCaptionColumn, 5.5, kAlways},
    {&soloButton, kRadio, "Solo", toggleAt(kFieldLeft), 5.5, kAlways},
    {&crewedButton, kRadio, "Crewed", toggleAt(kFieldLeft + 60), 5.5, kAlways},
    {&crewIdCaption, kCaption, "Crew ID:", kCaptionColumn, 6.5, kWhenCrewed},
    {&crewIdField, kTextField, "", kFieldColumn, 6.5, kWhenCrewed},
    {&positionCaption, kCaption, "Position:", kCaptionColumn, 7.5, kWhenCrewed},
    {&pilotButton, kRadio, "Pilot", toggleAt(kFieldLeft), 7.5, kWhenCrewed},
    {&coPilotButton, kRadio, "Co-Pilot", toggleAt(kFieldLeft), 8.5, kWhenCrewed},
    {&navigatorButton, kRadio, "Navigator", toggleAt(kFieldLeft), 9.5, kWhenCrewed},
    {&flightEngineerButton, kRadio, "Flight Engineer", toggleAt(kFieldLeft), 10.5, kWhenCrewed},
    {&serverCaption, kCaption, "Server:", kCaptionColumn, 11.5, kAlways},
    {&serverField, kTextField, "", kFieldColumn, 11.5, kAlways},
    {&connectButton, kPushButton, "Connect", {40, 140}, 12.5, kWhenDisconnected},
    {&disconnectButton, kPushButton, "Disconnect", {40, 140}, 12.5, kWhenConnected},
    {&connectAtStartupButton, kCheckBox, "Connect at startup", toggleAt(kFieldLeft), 12.5, kAlways},
    {&cancelButton, kPushButton, "Cancel", {78, 142}, 13.5, kAlways},
    {&applyButton, kPushButton, "Apply", {147, 203}, 13.5, kAlways},
    {&saveCloseButton, kPushButton, "Save & Close", {208, 320}, 13.5, kAlways},
};

// The text fields and the settings they edit, with the characters a setting keeps.
struct TextSetting {
  XPWidgetID* field;
  std::string Preferences::*setting;
  int limit;
};
constexpr TextSetting kTextSettings[] = {
    {&userIdField, &Preferences::userID, 15},     {&passwordField, &Preferences::password, 25},
    {&callsignField, &Preferences::callsign, 15}, {&crewIdField, &Preferences::crewID, 15},
    {&serverField, &Preferences::server, 63},
};

// The radio groups, each button at the index of the value it stands for.
constexpr XPWidgetID* kModeButtons[] = {&soloButton, &crewedButton};
constexpr XPWidgetID* kSeatButtons[kSeatCount] = {&pilotButton, &coPilotButton, &navigatorButton,
                                                  &flightEngineerButton};
static_assert(kSolo == 0 && kCrewed == 1);
static_assert(kPilotSeat == 0 && kCoPilotSeat == 1 && kNavigatorSeat == 2 &&
              kFlightEngineerSeat == 3);

constexpr const char* kSettingsNotSaved = "Settings Not Saved";
// What the status line said when a save was refused, for the next save that succeeds.
std::string statusBeforeRefusal;

// ---- Widgets -----------------------------------------------------------------------------------

void setShown(XPWidgetID widget, bool shown) {
  shown ? XPShowWidget(widget) : XPHideWidget(widget);
}

void showWidgetsWhen(Shown when, bool shown) {
  for (const WidgetPlan& plan : kWidgets) {
    if (plan.shown == when) {
      setShown(*plan.handle, shown);
    }
  }
}

// Connect while the session is closed, Disconnect while it is open.
void showConnectionButtons() {
  showWidgetsWhen(kWhenDisconnected, !connected);
  showWidgetsWhen(kWhenConnected, connected != 0);
}

void setState(XPWidgetID button, int state) {
  XPSetWidgetProperty(button, xpProperty_ButtonState, state);
}

int stateOf(XPWidgetID button) {
  return static_cast<int>(XPGetWidgetProperty(button, xpProperty_ButtonState, nullptr));
}

// Sets the group's button at index and clears the others; the host leaves that to the plug-in.
void selectInGroup(std::span<XPWidgetID* const> group, int index) {
  for (int button = 0; button < static_cast<int>(group.size()); ++button) {
    setState(*group[button], button == index ? 1 : 0);
  }
}

// The index of the group's first set button, or -1.
int selectedInGroup(std::span<XPWidgetID* const> group) {
  for (int button = 0; button < static_cast<int>(group.size()); ++button) {
    if (stateOf(*group[button]) == 1) {
      return button;
    }
  }
  return -1;
}

// The index of the button in the group, or -1.
int indexIn(std::span<XPWidgetID* const> group, XPWidgetID button) {
  const auto found = std::find_if(group.begin(), group.end(),
                                  [button](XPWidgetID* member) { return *member == button; });
  return found == group.end() ? -1 : static_cast<int>(found - group.begin());
}

// The crew widgets follow the selected mode, before any Apply.
void selectFlightMode(int mode) {
  selectInGroup(kModeButtons, mode);
  showWidgetsWhen(kWhenCrewed, mode == kCrewed);
}

// The field's text cut to limit characters.
std::string fieldText(XPWidgetID field, int limit) {
  std::string text(static_cast<std::size_t>(limit), '\0');
  const int length = XPGetWidgetDescriptor(field, text.data(), limit);
  text.resize(static_cast<std::size_t>(std::clamp(length, 0, limit)));
  return text;
}

// ---- Settings ----------------------------------------------------------------------------------

// Every widget from the settings in use and the session.
void refreshSettingsDialog() {
  if (preferences.flightMode == kSolo || preferences.flightMode == kCrewed) {
    selectFlightMode(preferences.flightMode);
  }
  showConnectionButtons();
  setState(connectAtStartupButton, preferences.connectAtStartup);
  if (preferences.cockpitPosition >= kPilotSeat && preferences.cockpitPosition < kSeatCount) {
    selectInGroup(kSeatButtons, preferences.cockpitPosition);
  }
  for (const TextSetting& text : kTextSettings) {
    XPSetWidgetDescriptor(*text.field, (preferences.*text.setting).c_str());
  }
}

// The settings in use, overwritten by what the dialog shows. Solo sits in the pilot's seat; in
// Crewed mode with no seat set, and with no mode set, the settings keep theirs.
Preferences settingsFromDialog() {
  Preferences edited = preferences;
  for (const TextSetting& text : kTextSettings) {
    edited.*text.setting = fieldText(*text.field, text.limit);
  }
  const int mode = selectedInGroup(kModeButtons);
  if (mode == kSolo) {
    edited.flightMode = kSolo;
    edited.cockpitPosition = kPilotSeat;
  } else if (mode == kCrewed) {
    edited.flightMode = kCrewed;
    const int seat = selectedInGroup(kSeatButtons);
    if (seat >= 0) {
      edited.cockpitPosition = seat;
    }
  }
  edited.connectAtStartup = stateOf(connectAtStartupButton);
  return edited;
}

// Apply and Save & Close: the dialog's settings are stored, and taken into use only once stored.
// A refused save changes neither the file nor the settings in use and says so on the status
// line, until a later save succeeds and gives the line back what it said before.
bool saveSettings() {
  Preferences edited = settingsFromDialog();
  if (!savePreferences(edited)) {
    if (statusText != kSettingsNotSaved) {
      statusBeforeRefusal = statusText;
      statusText = kSettingsNotSaved;
    }
    return false;
  }
  preferences = std::move(edited);
  if (statusText == kSettingsNotSaved) {
    statusText = statusBeforeRefusal;
  }
  return true;
}

// ---- Messages ----------------------------------------------------------------------------------

void hideDialog() { XPHideWidget(settingsWidget); }

// A radio button became set: a mode or a seat.
int handleButtonSet(XPWidgetID button) {
  if (const int mode = indexIn(kModeButtons, button); mode >= 0) {
    selectFlightMode(mode);
    return 1;
  }
  if (const int seat = indexIn(kSeatButtons, button); seat >= 0) {
    selectInGroup(kSeatButtons, seat);
    return 1;
  }
  return 0;
}

int handlePushButton(XPWidgetID button) {
  if (button == connectButton && !connected) {
    connectToServer();
    showConnectionButtons();
    return 0;
  }
  if (button == disconnectButton && connected) {
    disconnectFromServer();
    showConnectionButtons();
    return 0;
  }
  if (button == cancelButton) {
    hideDialog();
    return 1;
  }
  if (button == applyButton || button == saveCloseButton) {
    // A refused save keeps the dialog open, with the settings the pilot typed.
    if (saveSettings() && button == saveCloseButton) {
      hideDialog();
    }
    return 1;
  }
  return 0;
}

// The main window's widget function; the buttons' messages come up to it.
int handleSettingsWidget(XPWidgetMessage message, XPWidgetID, intptr_t param1, intptr_t param2) {
  const auto widget = reinterpret_cast<XPWidgetID>(param1);
  switch (message) {
    case xpMessage_CloseButtonPushed:
      hideDialog();
      return 1;
    case xpMsg_ButtonStateChanged:
      return param2 == 1 ? handleButtonSet(widget) : 0;
    case xpMsg_PushButtonPressed:
      return handlePushButton(widget);
    default:
      return 0;
  }
}

// ---- Creation ----------------------------------------------------------------------------------

XPWidgetClass classOf(Kind kind) {
  switch (kind) {
    case kCaption:
      return xpWidgetClass_Caption;
    case kTextField:
    case kPasswordField:
      return xpWidgetClass_TextField;
    default:
      return xpWidgetClass_Button;
  }
}

void setButtonKind(XPWidgetID button, int type, int behavior) {
  XPSetWidgetProperty(button, xpProperty_ButtonType, type);
  XPSetWidgetProperty(button, xpProperty_ButtonBehavior, behavior);
}

// One widget of the table, inside the dialog whose top left corner is given.
XPWidgetID createWidget(const WidgetPlan& plan, int dialogLeft, int dialogTop) {
  const int top = static_cast<int>(dialogTop - plan.row * windowMargin);
  XPWidgetID widget = XPCreateWidget(dialogLeft + plan.span.left, top, dialogLeft + plan.span.right,
                                     top - kRowHeight, plan.shown == kAlways, plan.label, 0,
                                     settingsWidget, classOf(plan.kind));
  switch (plan.kind) {
    case kCaption:
      break;
    case kPasswordField:
      XPSetWidgetProperty(widget, xpProperty_TextFieldType, xpTextEntryField);
      XPSetWidgetProperty(widget, xpProperty_PasswordMode, 1);
      break;
    case kTextField:
      XPSetWidgetProperty(widget, xpProperty_TextFieldType, xpTextEntryField);
      break;
    case kRadio:
      setButtonKind(widget, xpRadioButton, xpButtonBehaviorRadioButton);
      break;
    case kCheckBox:
      setButtonKind(widget, xpRadioButton, xpButtonBehaviorCheckBox);
      break;
    case kPushButton:
      setButtonKind(widget, xpPushButton, xpButtonBehaviorPushButton);
      break;
  }
  return widget;
}

// Creates the dialog, shown and filled from the settings, beside the plane list's first place
// on the screen as it is now.
void createSettingsDialog() {
  int screenWidth = 0;
  int screenHeight = 0;
  XPLMGetScreenSize(&screenWidth, &screenHeight);
  const int m = windowMargin;
  const int left = screenWidth - m - planeWindowWidth - m - kDialogWidth;
  const int top = screenHeight - m - chatWindowHeight - m;
  const int right = left + kDialogWidth;
  const int bottom = top - kDialogHeight;

  settingsWidget = XPCreateWidget(left, top, right, bottom, 1, "Control & Settings", 1, nullptr,
                                  xpWidgetClass_MainWindow);
  XPSetWidgetProperty(settingsWidget, xpProperty_MainWindowHasCloseBoxes, 0);
  settingsSubWindow = XPCreateWidget(left + m, top - 2 * m, right - m, bottom + m, 1, "", 0,
                                     settingsWidget, xpWidgetClass_SubWindow);
  XPSetWidgetProperty(settingsSubWindow, xpProperty_SubWindowType, xpSubWindowStyle_SubWindow);
  for (const WidgetPlan& plan : kWidgets) {
    *plan.handle = createWidget(plan, left, top);
  }
  refreshSettingsDialog();
  XPAddWidgetCallback(settingsWidget, handleSettingsWidget);
}

}  // namespace

void openSettingsDialog() {
  if (settingsWidget == nullptr) {
    createSettingsDialog();
  } else if (XPIsWidgetVisible(settingsWidget) == 0) {
    refreshSettingsDialog();
    XPShowWidget(settingsWidget);
  }
}

void destroySettingsDialog() {
  if (settingsWidget != nullptr) {
    XPDestroyWidget(settingsWidget, 1);
    settingsWidget = nullptr;
  }
}

}  // namespace skyweave
