// The simulator's multiplayer aircraft, which one plug-in at a time may drive. The plug-in
// takes them when the simulator grants them; while another traffic plug-in holds them it leaves
// them alone, the plane list says so, and it takes them once they are free. Asked to release
// them, it hands them back, but not while a session is open: the aircraft then show people
// flying, whom a synthetic-traffic plug-in should not replace.
#pragma once

#include <string>

namespace skyweave {

// Asks for the aircraft; once they are granted (now or when they become free), sets their count
// and turns their AI off, and loads the models that arrived meanwhile.
void takeMultiplayerAircraft();
// Hands the aircraft back, if held, and stops waiting for them: on disable, and when another
// plug-in asks for them.
void releaseMultiplayerAircraft();
// Another plug-in asks for the aircraft: handed back now with no session open, else kept until
// the session ends.
void answerAircraftRequest();
// The session ended: the aircraft go to a plug-in that asked for them during it.
void handOverAircraftAskedFor();
// Loads a model into a multiplayer slot now, or once the aircraft are taken.
void loadAircraftModel(int slot, std::string path);

}  // namespace skyweave
