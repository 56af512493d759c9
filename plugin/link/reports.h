// What the client tells the server on its own: its identity every ten seconds (TCP) and its
// aircraft's state once per receive pass (UDP).
#pragma once

#include "shell/host_api.h"

namespace skyweave {

// Flight loop: while connected, sends the plane, callsign and crew messages (only the view-only
// callsign in view-only mode) and returns 10; otherwise returns 1 to look again in a second.
float sendIdentityReport(float sinceLastCall, float sinceLastFlightLoop, int counter, void* refcon);

// Called on every frame, after the flight model: while connected and a report is due, reads the
// user's aircraft and sends one position datagram, then clears positionReportDue.
void sendPositionReport();

}  // namespace skyweave
