/*
 * Stores the callsign and crew records in per-slot tables and keeps a fixed-length chat history
 * with the newest line last.
 */
#include "inbound/chat_roster.h"

#include "shell/session_state.h"
#include "wire/client_messages.h"
#include "wire/server_records.h"

namespace skyweave {
namespace {

void storeSlotText(std::string (&table)[kSlotCount], int number, std::string_view payload) {
  if (number >= kSlotCount) {
    return;
  }
  // "BLANK" is stored as an empty string.
  table[number] = payload == kBlank ? std::string_view() : payload;
}

}  // namespace

void applyCallsignRecord(int number, std::string_view payload) {
  storeSlotText(planeCallsigns, number, payload);
}

void applyCrewRecord(int number, std::string_view payload) {
  storeSlotText(planeCrewIds, number, payload);
}

void applyChatRecord(std::string_view payload) {
  chatAlertSeconds = kChatAlertSeconds;
  // The swaps move each line one place toward index 0. The oldest line ends up last and is
  // overwritten.
  for (int line = 0; line < kChatLineCount - 1; ++line) {
    chatLines[line].swap(chatLines[line + 1]);
  }
  chatLines[kChatLineCount - 1] = payload;
}

}  // namespace skyweave
