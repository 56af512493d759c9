// Callsign, crew and chat records: the tables the plane list, the crewed mode and the chat
// console read.
#pragma once

#include <string_view>

namespace skyweave {

// Stores the callsign of the pilot in a slot ("BLANK" stores an empty one); numbers past 19 are
// ignored.
void applyCallsignRecord(int number, std::string_view payload);

// Stores the crew ID of the pilot in a slot, as applyCallsignRecord does.
void applyCrewRecord(int number, std::string_view payload);

// Scrolls the chat history by one line, stores the payload as the newest line and shows the chat
// console for nine seconds.
void applyChatRecord(std::string_view payload);

}  // namespace skyweave
