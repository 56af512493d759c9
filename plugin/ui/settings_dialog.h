// The Control & Settings dialog: preferences, flight mode and seat, connect and disconnect.
#pragma once

#include <cstdint>

#include "shell/host_api.h"

namespace skyweave {

// Menu item "Control & Settings": creates the dialog on first use; later shows it again, reset
// from the current settings, unless it is already shown.
void openSettingsDialog();

// Destroys the dialog with its widgets, if it was created.
void destroySettingsDialog();

// Creates the dialog's widgets for a width x height dialog placed beside the plane list.
void createSettingsDialog(int width, int height);

// Sets every widget from the current settings and connection state.
void refreshSettingsDialog();

// The main window's widget callback: mode and seat buttons, Connect/Disconnect, Cancel, Apply,
// Save & Close. Returns 1 when it handled the message.
int handleSettingsWidget(XPWidgetMessage message, XPWidgetID widget, intptr_t param1,
                         intptr_t param2);

}  // namespace skyweave
