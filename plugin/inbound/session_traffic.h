// What a session's server said lives as long as the session: the plane list's texts, the
// multiplayer aircraft it placed, and the text it left unframed.
#pragma once

namespace skyweave {

// Called when a session closes: the plane list returns to its start-up texts (no callsign, no
// crew, "Plane <slot>"), every multiplayer aircraft is put out of sight, the TCP text not yet
// framed is dropped, and so are the models that waited to be found by file name. The models
// loaded stay with the simulator.
void forgetSessionTraffic();

}  // namespace skyweave
