// What relays of one cluster tell each other over NATS, as text: positions on the subject of
// the sender's cell, identities and departures, chat, heartbeats and requests for identities.
// Every message names the relay that sent it. The decoder trusts nothing: it checks the size,
// the kind against the subject, the relay name, every number and every text, and says why it
// refused a message; the values of a position are checked by the caller as a client's are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skyweave::server {

// Subjects. Positions go to kCellSubjectPrefix + "X.Y.Z", the cube of the sender (see
// SpatialIndex), so a relay hears only the cells around its own pilots.
inline constexpr std::string_view kCellSubjectPrefix = "skyweave.cell.";
inline constexpr std::string_view kIdentitySubject = "skyweave.identity";
inline constexpr std::string_view kChatSubject = "skyweave.chat";
inline constexpr std::string_view kRelaysSubject = "skyweave.relays";

// The largest message of each kind. A heartbeat lists every client number and user a relay
// holds: 256 KiB holds several thousand of each.
inline constexpr std::size_t kMaxPositionMessageBytes = 1536;
inline constexpr std::size_t kMaxIdentityMessageBytes = 8 * 1024;
inline constexpr std::size_t kMaxChatMessageBytes = 4 * 1024;
inline constexpr std::size_t kMaxHeartbeatMessageBytes = 256 * 1024;
inline constexpr std::size_t kMaxRelayNameBytes = 32;
// Asking every relay for its identities.
inline constexpr std::string_view kEveryRelay = "*";

// A relay name: 1 to 32 letters, digits, '-' or '_'.
bool validRelayName(std::string_view name);

enum class ClusterMessageKind {
  Position,   // a pilot's forty forwarded values
  Identity,   // a pilot's login, user and identity, whole, whenever any of it changes
  Left,       // a pilot's session ended
  Chat,       // a chat record's text, "callsign: line"
  Heartbeat,  // the client numbers and users a relay holds, every second
  Ask,        // a request that the target relay (or every relay) sends all its identities
};

// A pilot's identity as its relay knows it; fields not announced yet are absent.
struct ClusterIdentity {
  std::int64_t loginMs = 0;  // when it logged in, milliseconds of the Unix epoch
  int seat = 0;
  bool observer = false;
  std::optional<std::string> callsign;
  std::optional<std::string> crew;
  std::optional<std::string> model;
  std::optional<std::string> user;  // with accounts: the user it logged in as
};

struct ClusterMessage {
  ClusterMessageKind kind;
  std::string relay;               // the sender
  int clientId = 0;                // Position, Identity, Left
  std::string values;              // Position: "v1|...|v40", checked by the caller, then
                                   // what a relay of ours adds: "|" and the sample fields
  ClusterIdentity identity;        // Identity
  std::string text;                // Chat: the text; Ask: the target relay or kEveryRelay
  std::vector<int> clientIds;      // Heartbeat
  std::vector<std::string> users;  // Heartbeat (relays with accounts)
};

enum class ClusterDecodeError {
  Oversize,      // past the largest message of its kind
  UnknownKind,   // no kind this relay knows, or not one the subject carries
  BadRelayName,  // the sender's name is no relay name
  Malformed,     // a missing or extra field, a number that is none or out of range
};

struct ClusterDecoded {
  std::optional<ClusterMessage> message;
  ClusterDecodeError error = ClusterDecodeError::Malformed;  // when message is absent
};

// Reads a message received on subject. Never throws.
ClusterDecoded decodeClusterMessage(std::string_view subject, std::string_view payload);

std::string encodePosition(std::string_view relay, int clientId, std::string_view values);
std::string encodeIdentity(std::string_view relay, int clientId, const ClusterIdentity& identity);
std::string encodeLeft(std::string_view relay, int clientId);
std::string encodeChat(std::string_view relay, std::string_view text);
std::string encodeHeartbeat(std::string_view relay, const std::vector<int>& clientIds,
                            const std::vector<std::string>& users);
std::string encodeAsk(std::string_view relay, std::string_view target);

// The subject of a cell, from its cube coordinates.
std::string cellSubject(std::int64_t x, std::int64_t y, std::int64_t z);

}  // namespace skyweave::server
