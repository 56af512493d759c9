// Formats, one per kind; the head fields are separated by '|', the texts that may hold any byte
// but a line feed follow on lines of their own:
//   P|relay|client|v1|...|v40                  on the sender's cell subject
//   I|relay|client|loginMs|seat|observer       on kIdentitySubject, then four lines: callsign,
//                                                crew, model, user, each "=text" or "-" (not
//                                                announced, or no accounts)
//   L|relay|client                             on kIdentitySubject
//   C|relay                                    on kChatSubject, then one line: the text
//   H|relay|client,client,...                  on kRelaysSubject, then one line per user
//   Q|relay|target                             on kRelaysSubject
#include "cluster_messages.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "relay.h"

namespace skyweave::server {

namespace {

// Splits off the text up to the first separator; false when there is none.
bool takeField(std::string_view& rest, char separator, std::string_view& field) {
  // Finds only the first separator, so later separators stay in rest: with rest "417|1|0" and '|',
  // field becomes "417" and rest becomes "1|0". When there is no separator, neither rest nor field
  // is changed.
  const std::size_t end = rest.find(separator);
  if (end == std::string_view::npos) return false;
  field = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return true;
}

// A whole decimal integer within [low, high], without sign or blank unless low allows a sign.
template <typename Integer>
bool readInteger(std::string_view text, Integer low, Integer high, Integer& value) {
  // from_chars skips no blanks, so " 5" fails. It reads a leading '-' for signed types, and the
  // low bound then refuses it: "-5" with low 0 parses to -5 and fails the range check.
  if (text.empty() || text.front() == '+') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must reach the text's end, so "12x" is refused even though "12" parses; a number too
  // large for Integer comes back as result_out_of_range.
  return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

bool readClientId(std::string_view text, int& clientId) {
  return readInteger(text, 0, kMaxClientId, clientId);
}

// "=text" or "-".
bool readOptionalText(std::string_view line, std::optional<std::string>& text) {
  // "-" means absent, while "=" alone is a present but empty text; the two stay distinct through a
  // round trip.
  if (line == "-") {
    text.reset();
    return true;
  }
  if (line.empty() || line.front() != '=') return false;
  text.emplace(line.substr(1));
  return true;
}

void appendOptionalText(std::string& out, const std::optional<std::string>& text) {
  // Each text starts a new line, so the reader can split the fields on line feeds.
  out += '\n';
  if (text) {
    out += '=';
    out += *text;
  } else {
    out += '-';
  }
}

std::string head(char kind, std::string_view relay) {
  std::string out(1, kind);
  out += '|';
  out += relay;
  return out;
}

// Left shares the identity bound and Ask shares the heartbeat bound. The return after the switch
// is reached only by a value outside the enum; its 0 makes any payload oversize.
std::size_t largestOf(ClusterMessageKind kind) {
  switch (kind) {
    case ClusterMessageKind::Position:
      return kMaxPositionMessageBytes;
    case ClusterMessageKind::Identity:
    case ClusterMessageKind::Left:
      return kMaxIdentityMessageBytes;
    case ClusterMessageKind::Chat:
      return kMaxChatMessageBytes;
    case ClusterMessageKind::Heartbeat:
    case ClusterMessageKind::Ask:
      return kMaxHeartbeatMessageBytes;
  }
  return 0;
}

// The kind a message's first letter names, if the subject carries that kind.
std::optional<ClusterMessageKind> kindOn(std::string_view subject, char letter) {
  // Cell subjects match by prefix only; the other subjects must match exactly. A known letter on
  // the wrong subject, such as 'P' on kChatSubject, yields nothing and is reported as an unknown
  // kind.
  if (subject.starts_with(kCellSubjectPrefix)) {
    if (letter == 'P') return ClusterMessageKind::Position;
  } else if (subject == kIdentitySubject) {
    if (letter == 'I') return ClusterMessageKind::Identity;
    if (letter == 'L') return ClusterMessageKind::Left;
  } else if (subject == kChatSubject) {
    if (letter == 'C') return ClusterMessageKind::Chat;
  } else if (subject == kRelaysSubject) {
    if (letter == 'H') return ClusterMessageKind::Heartbeat;
    if (letter == 'Q') return ClusterMessageKind::Ask;
  }
  return std::nullopt;
}

// The fields after the relay name, by kind; false when anything is missing, extra or out of
// range.
bool readBody(ClusterMessage& message, std::string_view rest) {
  std::string_view field;
  switch (message.kind) {
    case ClusterMessageKind::Position:
      // Only the client number is read here; everything after its bar is kept whole as the values
      // for the caller to check, and only a line feed is refused.
      if (!takeField(rest, '|', field) || !readClientId(field, message.clientId)) return false;
      if (rest.find('\n') != std::string_view::npos) return false;
      message.values = rest;
      return true;
    case ClusterMessageKind::Identity: {
      std::string_view numbers;
      // The first line holds the numbers. After the client, loginMs and seat are taken, what
      // remains must be exactly "0" or "1", so "417|1700|2|0|x" fails.
      if (!takeField(rest, '\n', numbers)) return false;
      std::string_view seat;
      ClusterIdentity& identity = message.identity;
      if (!takeField(numbers, '|', field) || !readClientId(field, message.clientId) ||
          !takeField(numbers, '|', field) ||
          !readInteger<std::int64_t>(field, 0, std::numeric_limits<std::int64_t>::max(),
                                     identity.loginMs) ||
          !takeField(numbers, '|', seat) ||
          !readInteger(seat, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                       identity.seat) ||
          (numbers != "0" && numbers != "1")) {
        return false;
      }
      identity.observer = numbers == "1";
      std::string_view callsign, crew, model;
      // Exactly four lines must follow: three end in a line feed, and the fourth is the remainder,
      // which may hold none.
      return takeField(rest, '\n', callsign) && takeField(rest, '\n', crew) &&
             takeField(rest, '\n', model) && rest.find('\n') == std::string_view::npos &&
             readOptionalText(callsign, identity.callsign) &&
             readOptionalText(crew, identity.crew) && readOptionalText(model, identity.model) &&
             readOptionalText(rest, identity.user);
    }
    case ClusterMessageKind::Left:
      return readClientId(rest, message.clientId);
    case ClusterMessageKind::Chat:
      // decodeClusterMessage reads chat itself and never calls readBody for it.
      return false;  // read by the caller: its text follows a line feed, not a bar
    case ClusterMessageKind::Heartbeat: {
      // When there is no line feed, numbers is all of rest. An empty list ("H|east|") is accepted
      // with no client numbers.
      std::string_view numbers = rest.substr(0, rest.find('\n'));
      // The min keeps the removal within rest when there is no line feed: numbers.size() + 1 would
      // then exceed rest.size().
      rest.remove_prefix(std::min(rest.size(), numbers.size() + 1));
      while (!numbers.empty()) {
        // The last number has no comma after it and is taken whole. An empty field, as in "3,,4",
        // fails readClientId.
        if (!takeField(numbers, ',', field)) {
          field = numbers;
          numbers = {};
        }
        int clientId = 0;
        if (!readClientId(field, clientId)) return false;
        message.clientIds.push_back(clientId);
      }
      // Users are not checked here: "3,17\nalice\nbob" gives client numbers 3 and 17 and users
      // alice and bob, and an empty line yields an empty user.
      if (rest.empty()) return true;
      while (takeField(rest, '\n', field)) message.users.emplace_back(field);
      message.users.emplace_back(rest);
      return true;
    }
    case ClusterMessageKind::Ask:
      // The target is kept as text: either "*" or a well-formed relay name.
      if (rest != kEveryRelay && !validRelayName(rest)) return false;
      message.text = rest;
      return true;
  }
  return false;
}

}  // namespace

bool validRelayName(std::string_view name) {
  // Only ASCII letters, digits, '-' and '_' are allowed, 1 to 32 of them.
  if (name.empty() || name.size() > kMaxRelayNameBytes) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

ClusterDecoded decodeClusterMessage(std::string_view subject, std::string_view payload) {
  ClusterDecoded decoded;
  // The largest bound of any kind is checked before the kind is known; the tighter bound for the
  // kind follows below.
  if (payload.size() > kMaxHeartbeatMessageBytes) {
    decoded.error = ClusterDecodeError::Oversize;
    return decoded;
  }
  const std::optional<ClusterMessageKind> kind =
      payload.size() >= 2 && payload[1] == '|' ? kindOn(subject, payload[0]) : std::nullopt;
  if (!kind) {
    decoded.error = ClusterDecodeError::UnknownKind;
    return decoded;
  }
  if (payload.size() > largestOf(*kind)) {
    decoded.error = ClusterDecodeError::Oversize;
    return decoded;
  }
  ClusterMessage message;
  message.kind = *kind;
  std::string_view rest = payload.substr(2);
  // A chat's name ends at a line feed and every other kind's name ends at a bar: "C|east\nbob: hi"
  // gives relay "east" and text "bob: hi".
  const std::size_t nameEnd = rest.find_first_of(*kind == ClusterMessageKind::Chat ? "\n" : "|");
  const std::string_view relay = rest.substr(0, nameEnd);
  // An empty name, as in "P||417|...", is refused here as well.
  if (!validRelayName(relay)) {
    decoded.error = ClusterDecodeError::BadRelayName;
    return decoded;
  }
  message.relay = relay;
  if (nameEnd == std::string_view::npos) return decoded;  // Malformed: nothing after the name
  rest.remove_prefix(nameEnd + 1);
  if (*kind == ClusterMessageKind::Chat) {
    // The error keeps its default of Malformed, so a return without a message reports a malformed
    // message. Chat text must be a single line.
    if (rest.find('\n') != std::string_view::npos) return decoded;
    message.text = rest;
  } else if (!readBody(message, rest)) {
    return decoded;
  }
  // A message is set only here, after every check has passed.
  decoded.message = std::move(message);
  return decoded;
}

// The values are appended unchecked; a receiver's readBody keeps them whole.
std::string encodePosition(std::string_view relay, int clientId, std::string_view values) {
  std::string out = head('P', relay);
  out += '|';
  out += std::to_string(clientId);
  out += '|';
  out += values;
  return out;
}

std::string encodeIdentity(std::string_view relay, int clientId, const ClusterIdentity& identity) {
  std::string out = head('I', relay);
  // The fields are in the order readBody reads them: client, login time, seat, observer.
  out += '|' + std::to_string(clientId) + '|' + std::to_string(identity.loginMs) + '|' +
         std::to_string(identity.seat) + '|' + (identity.observer ? '1' : '0');
  appendOptionalText(out, identity.callsign);
  appendOptionalText(out, identity.crew);
  appendOptionalText(out, identity.model);
  appendOptionalText(out, identity.user);
  return out;
}

std::string encodeLeft(std::string_view relay, int clientId) {
  return head('L', relay) + '|' + std::to_string(clientId);
}

std::string encodeChat(std::string_view relay, std::string_view text) {
  std::string out = head('C', relay);
  out += '\n';
  out += text;
  return out;
}

// An empty client list gives "H|relay|", which decodes to no client numbers. Any users follow,
// each on a line of its own.
std::string encodeHeartbeat(std::string_view relay, const std::vector<int>& clientIds,
                            const std::vector<std::string>& users) {
  std::string out = head('H', relay);
  out += '|';
  for (std::size_t i = 0; i < clientIds.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(clientIds[i]);
  }
  for (const std::string& user : users) {
    out += '\n';
    out += user;
  }
  return out;
}

std::string encodeAsk(std::string_view relay, std::string_view target) {
  std::string out = head('Q', relay);
  out += '|';
  out += target;
  return out;
}

// Negative coordinates keep their sign: (1, -2, 3) gives "skyweave.cell.1.-2.3". kindOn checks
// only the prefix.
std::string cellSubject(std::int64_t x, std::int64_t y, std::int64_t z) {
  return std::string(kCellSubjectPrefix) + std::to_string(x) + "." + std::to_string(y) + "." +
         std::to_string(z);
}

}  // namespace skyweave::server
