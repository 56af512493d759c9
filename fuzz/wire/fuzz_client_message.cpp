// A client message as the relay reads it. Its views stay inside the text, a message built from
// what was read reads back the same, and whatever text the relay passes on in a record frames
// at the client as exactly that one record.
#include <string>

#include "fuzz_check.h"
#include "wire/client_messages.h"
#include "wire/server_records.h"

namespace {

using skyweave::ClientMessage;
using skyweave::ClientMessageKind;

std::string rebuild(const ClientMessage& m) {
  switch (m.kind) {
    case ClientMessageKind::Login:
      return skyweave::buildLoginMessage(m.clientId, m.text, m.digest);
    case ClientMessageKind::Closing:
      return skyweave::buildClosingMessage(m.clientId);
    case ClientMessageKind::Plane:
      return skyweave::buildPlaneMessage(m.clientId, m.text);
    case ClientMessageKind::Callsign:
    case ClientMessageKind::ViewOnlyCallsign:
      return skyweave::buildCallsignMessage(m.clientId, m.text,
                                            m.kind == ClientMessageKind::ViewOnlyCallsign);
    case ClientMessageKind::Crew:
      return skyweave::buildCrewMessage(m.clientId, 1, m.text, m.seat);
    case ClientMessageKind::Chat:
      return skyweave::buildChatMessage(m.clientId, m.text);
    case ClientMessageKind::Position:
    case ClientMessageKind::ViewOnlyPosition:
      return std::to_string(m.clientId) +
             std::string(m.kind == ClientMessageKind::Position
                             ? skyweave::kPositionKeyword
                             : skyweave::kViewOnlyPositionKeyword) +
             "|" + std::string(m.values);
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = skyweave::parseClientMessage(text);
  if (!message) return 0;
  for (std::string_view view : {message->text, message->digest, message->values}) {
    FUZZ_CHECK(skyweave::fuzz::within(view, text));
  }
  FUZZ_CHECK(message->clientId >= 0);

  const bool position = message->kind == ClientMessageKind::Position ||
                        message->kind == ClientMessageKind::ViewOnlyPosition;
  std::string rebuilt = rebuild(*message);
  if (!position) rebuilt.pop_back();  // the line feed that ends every TCP message
  auto again = skyweave::parseClientMessage(rebuilt);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->kind == message->kind && again->clientId == message->clientId);
  FUZZ_CHECK(again->text == message->text && again->digest == message->digest);
  FUZZ_CHECK(again->seat == message->seat && again->values == message->values);

  // The relay passes the text on; the client must frame it as one record, and the next intact.
  std::string records;
  skyweave::appendServerRecord(records, 3, skyweave::kChatRecord, message->text);
  skyweave::appendServerRecord(records, 4, skyweave::kCallsignRecord, "next");
  skyweave::TcpInbox inbox;
  inbox.append(records);
  skyweave::ServerRecord record{};
  FUZZ_CHECK(inbox.next(record) && record.number == 3 && record.type == skyweave::kChatRecord);
  FUZZ_CHECK(record.payload.size() <= message->text.size());
  FUZZ_CHECK(inbox.next(record) && record.number == 4 && record.payload == "next");
  FUZZ_CHECK(!inbox.next(record));

  if (position) {
    std::string datagram;
    FUZZ_CHECK(skyweave::appendPositionRecord(datagram, 5, message->values));
    FUZZ_CHECK(datagram.ends_with('|') && skyweave::parseDatagramHead(datagram).has_value());
  }
  return 0;
}
