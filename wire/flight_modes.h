// The flight modes and the crew seats, numbered as the preferences file, the crew message and
// the settings dialog number them.
#pragma once

namespace skyweave {

// flightMode: alone in one's own aircraft, or one of a crew sharing an aircraft.
inline constexpr int kSolo = 0;
inline constexpr int kCrewed = 1;

// cockpitPosition: the seat in a crew's aircraft. The pilot flies it; the other seats follow.
inline constexpr int kPilotSeat = 0;
inline constexpr int kCoPilotSeat = 1;
inline constexpr int kNavigatorSeat = 2;
inline constexpr int kFlightEngineerSeat = 3;
inline constexpr int kSeatCount = 4;

}  // namespace skyweave
