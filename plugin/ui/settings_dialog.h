// The Control & Settings dialog: preferences, flight mode and seat, the server, connect and
// disconnect.
#pragma once

namespace skyweave {

// Menu item "Control & Settings": creates the dialog on first use; later shows it again, reset
// from the current settings, unless it is already shown.
void openSettingsDialog();

// Destroys the dialog with its widgets, if it was created.
void destroySettingsDialog();

}  // namespace skyweave
