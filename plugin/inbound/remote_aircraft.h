// Position datagrams: which slot they drive (including the crewed mode, where the crew's pilot
// flies the user's own aircraft), their fields, and the position in the user's local frame.
#pragma once

#include <array>
#include <string_view>

namespace skyweave {

// Applies one datagram numbered 0..19 of any type, read at arrivalSeconds (monotonicSeconds):
// the crewed-mode slot rule for every type, then, for a position record, the fields into the
// target slot and the slot to the simulator - or, when the record carries sample fields, the
// slot's place to its motion track, for the frame's pass to write (a record older than the
// track's newest is dropped whole).
void applyDatagramRecord(int number, char type, std::string_view rest, double arrivalSeconds);

// The simulator moved its local origin (message 104, scenery loaded) and need not have moved
// the multiplayer aircraft with it: each one in sight is placed again from its latitude,
// longitude and elevation, the part of its position that does not depend on the origin.
void placeShownAircraftAgain();

// The record's position in the user's local frame, from its fields as numbers. Each simulator
// places its local origin near its own aircraft, so two in one cell need not share it: the
// sender's local x, y, z are used only where they agree, within kFrameAgreementMeters, with the
// simulator's conversion of the record's latitude, longitude and elevation (the two share an
// origin, and the local position is the finer); otherwise the converted position.
std::array<double, 3> convertRemotePosition(float latitude, float longitude, float elevation,
                                            float x, float y, float z);

// Single-precision degrees place a sender within a metre; beyond a few metres the two local
// origins differ.
inline constexpr double kFrameAgreementMeters = 5.0;

}  // namespace skyweave
