// Model records: the name each slot shows in the plane list, and the model the simulator loads
// for it when the aircraft file is installed in this simulator's folder.
#pragma once

#include <string>
#include <string_view>

namespace skyweave {

// Updates the slot's model name from the record's aircraft path and, when the name changed,
// loads a model into the slot's aircraft: the file at the path when it names a regular aircraft
// file inside the simulator's folder, otherwise (unless the preferences turn model matching off)
// one of the same file name found under the simulator's Aircraft folder. "BLANK" clears the
// name and keeps the model. Slot 0 is the user's own aircraft: its name is kept, its model never
// replaced.
void applyModelRecord(int number, std::string_view payload);

// Loads the file at path, relative to the simulator's folder with "/" separators, into the
// slot's aircraft (now, or once the multiplayer aircraft are taken) when it is a regular file.
// True when it did.
bool loadModel(int slot, std::string_view path);

}  // namespace skyweave
