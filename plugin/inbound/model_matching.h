// Aircraft that another pilot keeps in a folder this simulator lacks, found by file name among
// the aircraft files under the simulator's Aircraft folder. The folder is walked once a session,
// the first time a model is missing, in steps of about a millisecond from a flight loop; a slot
// that waits for the walk keeps the model it has until the walk ends.
#pragma once

#include <string_view>

namespace skyweave {

// Where the walk starts, relative to the simulator's folder.
inline constexpr const char* kAircraftFolder = "Aircraft";

// Loads into the slot the aircraft file that best stands in for relayedPath (same file name; see
// AircraftIndex::bestMatch): at once when the folder has been walked this session, otherwise
// when the walk ends, starting it if need be. Replaces what the slot waited for.
void matchModelByFileName(int slot, std::string_view relayedPath);

// The slot waits for no model any more.
void cancelModelMatch(int slot);

// Forgets the walk, the files it found and the waiting slots: the next session walks afresh.
void forgetModelMatching();

// Flight loop: one step of the walk; when it ends, loads the waiting slots' models. Runs every
// frame while the walk lasts, four times a second otherwise.
float walkAircraftFolder(float sinceLastCall, float sinceLastFlightLoop, int counter, void* refcon);

}  // namespace skyweave
