/*
 * Builds each client message as one string, starting with the client number in decimal and then
 * its keyword, and reads such text back into a ClientMessage. Every builder starts from
 * messageStart, which reserves room for the body size its caller works out. The parser takes the
 * client number, then tries the keywords one by one. For free texts that may hold bars, it takes
 * the fields after them from the end. The views it returns point into the text it was given, so
 * that text must outlive the result.
 */
#include "wire/client_messages.h"

#include <algorithm>
#include <charconv>

#include "wire/number_format.h"
#include "wire/vocabulary.h"

namespace skyweave {

namespace {

// Login digests of any other length, or with any character outside 0-9 and a-f, are refused by the
// parser.
constexpr std::size_t kDigestDigits = 32;

// clientId and the keyword: the start of every message.
std::string messageStart(int clientId, std::string_view keyword, std::size_t bodyBytes) {
  std::string message;
  // Eight bytes is only a guess for the client number; a longer number grows the string, which
  // costs an allocation but changes nothing else.
  message.reserve(8 + keyword.size() + bodyBytes);
  // The empty separator makes the number the very first thing in the message.
  appendInt(message, {}, clientId);
  message.append(keyword);
  return message;
}

}  // namespace

std::string buildLoginMessage(int clientId, std::string_view userID, std::string_view digest) {
  // The extra 3 bytes are the bar after the user ID, the bar after the digest and the line feed.
  std::string message = messageStart(clientId, kLoginKeyword, userID.size() + digest.size() + 3);
  message.append(userID).append("|").append(digest).append("|\n");
  return message;
}

std::string buildClosingMessage(int clientId) {
  std::string message = messageStart(clientId, kClosingKeyword, 1);
  message.push_back('\n');
  return message;
}

std::string buildPlaneMessage(int clientId, std::string_view aircraftPath) {
  std::string message = messageStart(clientId, kPlaneKeyword, aircraftPath.size() + 1);
  message.append(aircraftPath).push_back('\n');
  return message;
}

std::string buildCallsignMessage(int clientId, std::string_view callsign, int viewOnly) {
  std::string message = messageStart(
      clientId, viewOnly ? kViewOnlyCallsignKeyword : kCallsignKeyword, callsign.size() + 2);
  message.append(callsign).append("|\n");
  return message;
}

std::string buildCrewMessage(int clientId, int flightMode, std::string_view crewID,
                             int cockpitPosition) {
  // Only a crewed flight sends the real crew ID and seat; any other mode sends kBlank and
  // kPilotSeat, whatever was passed in.
  const bool crewed = flightMode == kCrewed;
  std::string_view name = crewed ? crewID : kBlank;
  std::string message = messageStart(clientId, kCrewKeyword, name.size() + 16);
  message.append(name);
  appendInt(message, "|", crewed ? cockpitPosition : kPilotSeat);
  message.append("|\n");
  return message;
}

std::string buildPositionMessage(int clientId, const PositionSample& sample, int viewOnly) {
  // Formatted into one buffer and appended once: this runs for every report, ~33 times a second.
  char values[kPositionReportValues * (1 + kMaxFloatChars)];
  char* out = values;
  auto real = [&out](float value) {
    *out++ = '|';
    out = writeFloat(out, value);
  };
  for (float value : {sample.localX, sample.localY, sample.localZ, sample.latitude,
                      sample.longitude, sample.elevation, sample.theta, sample.phi, sample.psi,
                      sample.flapRatio, sample.flapRatio2, sample.speedbrakeRatio, sample.slatRatio,
                      sample.wingSweep, sample.yokePitch, sample.yokeRoll, sample.yokeYaw}) {
    real(value);
  }
  for (float deploy : sample.gearDeploy) real(deploy);
  for (int light : {sample.beaconLights, sample.landingLights, sample.strobeLights,
                    sample.navLights, sample.taxiLight}) {
    *out++ = '|';
    out = writeInt(out, light);
  }
  for (float throttle : sample.throttle) real(throttle);
  real(sample.firstTimestamp);
  real(sample.secondTimestamp);

  // out - values is the exact body length, so the reserve in messageStart covers everything but a
  // long client number.
  std::string message =
      messageStart(clientId, viewOnly ? kViewOnlyPositionKeyword : kPositionKeyword, out - values);
  message.append(values, out);
  return message;
}

std::string buildChatMessage(int clientId, std::string_view chatLine) {
  std::string message = messageStart(clientId, kChatKeyword, chatLine.size() + 1);
  message.append(chatLine).push_back('\n');
  return message;
}

namespace {

// The client number at the start of a message: decimal digits only, within the int range.
bool takeClientId(std::string_view& text, int& clientId) {
  const char* end = text.data() + text.size();
  // from_chars would accept a leading '-', so the first character is checked to be a digit; a
  // number too large for int is refused with result_out_of_range.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  auto [stop, error] = std::from_chars(text.data(), end, clientId);
  if (error != std::errc()) return false;
  text.remove_prefix(stop - text.data());
  return true;
}

bool takePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Splits "value|" at its last bar, the only one that the sender adds after a free text.
bool takeLastField(std::string_view& text, std::string_view& field) {
  // For example, "bob|x|" + digest + "|" drops its final bar, and the rfind then finds the bar
  // before the digest, which leaves the text as "bob|x".
  if (!text.ends_with('|')) return false;
  text.remove_suffix(1);
  std::size_t bar = text.rfind('|');
  if (bar == std::string_view::npos) return false;
  field = text.substr(bar + 1);
  text = text.substr(0, bar);
  return true;
}

bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A seat number as appendInt writes it: the whole text, within the int range.
bool readSeat(std::string_view text, int& seat) {
  auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), seat);
  // The stop check refuses trailing text such as "3x"; the empty check refuses an empty seat
  // field.
  return !text.empty() && error == std::errc() && stop == text.data() + text.size();
}

// A free text followed by "|": the message's last field.
bool takeBarredText(std::string_view body, ClientMessage& message) {
  if (!body.ends_with('|')) return false;
  message.text = body.substr(0, body.size() - 1);
  return true;
}

}  // namespace

std::optional<ClientMessage> parseClientMessage(std::string_view text) {
  ClientMessage message{};
  if (!takeClientId(text, message.clientId)) return std::nullopt;
  std::string_view body = text;

  // The keywords share no prefix with one another, so the order of these checks decides nothing.
  if (takePrefix(body, kLoginKeyword)) {
    // user ID (which may hold bars) "|" digest "|"
    message.kind = ClientMessageKind::Login;
    std::string_view digest;
    if (!takeLastField(body, digest) || digest.size() != kDigestDigits || !isLowerHex(digest)) {
      return std::nullopt;
    }
    message.digest = digest;
    message.text = body;
    return message;
  }
  // This is compared whole, so a closing message with anything after the keyword is refused.
  if (body == kClosingKeyword) {
    message.kind = ClientMessageKind::Closing;
    return message;
  }
  if (takePrefix(body, kPlaneKeyword)) {
    message.kind = ClientMessageKind::Plane;
    message.text = body;
    return message;
  }
  if (takePrefix(body, kCallsignKeyword)) {
    message.kind = ClientMessageKind::Callsign;
    return takeBarredText(body, message) ? std::optional(message) : std::nullopt;
  }
  if (takePrefix(body, kViewOnlyCallsignKeyword)) {
    message.kind = ClientMessageKind::ViewOnlyCallsign;
    return takeBarredText(body, message) ? std::optional(message) : std::nullopt;
  }
  if (takePrefix(body, kCrewKeyword)) {
    // crew ID (which may hold bars) "|" seat "|"
    message.kind = ClientMessageKind::Crew;
    std::string_view seat;
    if (!takeLastField(body, seat) || !readSeat(seat, message.seat)) return std::nullopt;
    message.text = body;
    return message;
  }
  if (takePrefix(body, kChatKeyword)) {
    message.kind = ClientMessageKind::Chat;
    message.text = body;
    return message;
  }
  if (takePrefix(body, kPositionKeyword)) {
    message.kind = ClientMessageKind::Position;
  } else if (takePrefix(body, kViewOnlyPositionKeyword)) {
    message.kind = ClientMessageKind::ViewOnlyPosition;
  } else {
    return std::nullopt;
  }
  // "|v1|v2|...|v42": exactly the 42 values, no bar at the end.
  if (!takePrefix(body, "|") ||
      std::count(body.begin(), body.end(), '|') != kPositionReportValues - 1) {
    return std::nullopt;
  }
  // values keeps the report without its leading bar and is left unparsed; splitting it into
  // numbers is left to the caller.
  message.values = body;
  return message;
}

}  // namespace skyweave
