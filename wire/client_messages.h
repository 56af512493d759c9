// The seven messages a client sends, byte for byte, and the reader the relay server uses for
// them. Every message starts with the client's number in decimal followed by its keyword.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wire/position_sample.h"
#include "wire/vocabulary.h"

namespace skyweave {

// Keywords, each with its leading bar.
inline constexpr std::string_view kLoginKeyword = "|Opening Connection|";
inline constexpr std::string_view kClosingKeyword = "|Closing Connection";
inline constexpr std::string_view kPlaneKeyword = "|PLANE|";
inline constexpr std::string_view kCallsignKeyword = "|CALLSIGN|";
inline constexpr std::string_view kViewOnlyCallsignKeyword = "|VOCALLSIGN|";
inline constexpr std::string_view kCrewKeyword = "|CREWID|";
inline constexpr std::string_view kPositionKeyword = "|LOC";
inline constexpr std::string_view kViewOnlyPositionKeyword = "|VOLOC";
inline constexpr std::string_view kChatKeyword = "|MESSAGE|";

std::string buildLoginMessage(int clientId, std::string_view userID, std::string_view digest);
std::string buildClosingMessage(int clientId);
std::string buildPlaneMessage(int clientId, std::string_view aircraftPath);
std::string buildCallsignMessage(int clientId, std::string_view callsign, int viewOnly);
std::string buildCrewMessage(int clientId, int flightMode, std::string_view crewID,
                             int cockpitPosition);
std::string buildPositionMessage(int clientId, const PositionSample& sample, int viewOnly);
std::string buildChatMessage(int clientId, std::string_view chatLine);

enum class ClientMessageKind {
  Login,
  Closing,
  Plane,
  Callsign,
  ViewOnlyCallsign,
  Crew,
  Chat,
  Position,
  ViewOnlyPosition,
};

// One message as a server reads it. Views point into the text given to parseClientMessage.
struct ClientMessage {
  ClientMessageKind kind;
  int clientId;
  std::string_view text;    // user ID, aircraft path, callsign, crew ID or chat line
  std::string_view digest;  // Login: the 32-digit digest
  int seat = 0;             // Crew: the seat number (0 when solo)
  std::string_view values;  // Position: everything after the keyword's bar, "v1|v2|...|v42"
};

// Reads one TCP line (without its line feed) or one UDP datagram. Returns nullopt for text that
// is none of the seven messages (a missing or non-decimal client number, an unknown keyword, a
// message cut short). Free texts may hold "|": the fields the sender adds after them are taken
// from the end. A login needs 32 lowercase hexadecimal digits, a crew message a decimal seat, a
// position report exactly 42 values. Keeps no state; the builders neither.
std::optional<ClientMessage> parseClientMessage(std::string_view message);

}  // namespace skyweave
