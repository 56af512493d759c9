// Feeds the cluster's decoder whatever a stranger on NATS could publish, on each subject. A
// message it accepts must encode back to a message that decodes to the same fields, and a
// position's values go through the check a client's report gets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cluster_messages.h"
#include "position_check.h"

namespace {

using namespace skyweave::server;

std::string encoded(const ClusterMessage& m) {
  switch (m.kind) {
    case ClusterMessageKind::Position:
      return encodePosition(m.relay, m.clientId, m.values);
    case ClusterMessageKind::Identity:
      return encodeIdentity(m.relay, m.clientId, m.identity);
    case ClusterMessageKind::Left:
      return encodeLeft(m.relay, m.clientId);
    case ClusterMessageKind::Chat:
      return encodeChat(m.relay, m.text);
    case ClusterMessageKind::Heartbeat:
      return encodeHeartbeat(m.relay, m.clientIds, m.users);
    case ClusterMessageKind::Ask:
      return encodeAsk(m.relay, m.text);
  }
  std::abort();
}

bool same(const ClusterMessage& a, const ClusterMessage& b) {
  const ClusterIdentity &x = a.identity, &y = b.identity;
  return a.kind == b.kind && a.relay == b.relay && a.clientId == b.clientId &&
         a.values == b.values && a.text == b.text && a.clientIds == b.clientIds &&
         a.users == b.users && x.loginMs == y.loginMs && x.seat == y.seat &&
         x.observer == y.observer && x.callsign == y.callsign && x.crew == y.crew &&
         x.model == y.model && x.user == y.user;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string subjects[] = {cellSubject(3, 14, 15), std::string(kIdentitySubject),
                                  std::string(kChatSubject), std::string(kRelaysSubject)};
  const std::string& subject = subjects[data[0] % 4];
  const std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
  const ClusterDecoded decoded = decodeClusterMessage(subject, payload);
  if (!decoded.message) return 0;
  if (decoded.message->kind == ClusterMessageKind::Position) {
    checkPosition(decoded.message->values);
  }
  const ClusterDecoded again = decodeClusterMessage(subject, encoded(*decoded.message));
  if (!again.message || !same(*decoded.message, *again.message)) std::abort();
  return 0;
}
