// Position datagrams: which slot they drive (including the crewed mode, where the crew's pilot
// flies the user's own aircraft), their fields, and the position in the user's local frame.
#pragma once

#include <array>
#include <string_view>

namespace skyweave {

// Applies one datagram numbered 0..19 of any type: the crewed-mode slot rule for every type,
// then, for a position record, the fields into the target slot and the slot to the simulator.
void applyDatagramRecord(int number, char type, std::string_view rest, float userLatitude,
                         float userLongitude);

// The record's position in the user's local frame: the sender's local x, y, z as sent when the
// integer parts of both latitudes and of both longitudes agree (the two share a frame),
// otherwise the simulator's conversion of the record's latitude, longitude and elevation.
std::array<double, 3> convertRemotePosition(float userLatitude, float userLongitude,
                                            std::string_view latitude, std::string_view longitude,
                                            std::string_view elevation, std::string_view x,
                                            std::string_view y, std::string_view z);

}  // namespace skyweave
