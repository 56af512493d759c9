// What relays tell each other over NATS: every kind survives its round trip, and the decoder
// refuses, and names, whatever a stranger on NATS could send.
#include "cluster_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace skyweave::server {
namespace {

// Forty values joined by '|' ("1|2|...|40"). It is the values field of the position that decodes,
// and it is the valid tail of the hostile position cases, so only the field under test is wrong.
const std::string kForty = [] {
  std::string values = "1";
  for (int i = 2; i <= 40; ++i) values += "|" + std::to_string(i);
  return values;
}();

// Each payload is decoded under the subject it was made for and must come back as a message from
// "east-1". Selected cases are then decoded again by index and checked field by field.
TEST(ClusterMessages, EveryKindSurvivesItsRoundTrip) {
  // The callsign carries '|' and '=', so the identity encoding must keep delimiters inside text.
  // Crew is an empty string while model is absent, so the two cases must stay distinguishable
  // after decoding.
  ClusterIdentity identity{1765500000123, 2, true, "N|172=SP", std::string(), std::nullopt, "ann"};
  struct Case {
    std::string subject;
    std::string payload;
  };
  // The cases reach the edges of each kind: the largest int client number, client number 0, chat
  // text with '|' and '=', a user name with a blank and a bar, a heartbeat with both lists empty,
  // and an ask for kEveryRelay.
  const Case cases[] = {
      {cellSubject(12, 0, 61), encodePosition("east-1", 417, kForty)},
      {std::string(kIdentitySubject), encodeIdentity("east-1", 2147483647, identity)},
      {std::string(kIdentitySubject), encodeLeft("east-1", 0)},
      {std::string(kChatSubject), encodeChat("east-1", "ALPHA: hello | =world")},
      {std::string(kRelaysSubject), encodeHeartbeat("east-1", {3, 17, 4012}, {"ann", "b o|b"})},
      {std::string(kRelaysSubject), encodeHeartbeat("east-1", {}, {})},
      {std::string(kRelaysSubject), encodeAsk("east-1", kEveryRelay)},
  };
  for (const Case& c : cases) {
    const ClusterDecoded decoded = decodeClusterMessage(c.subject, c.payload);
    ASSERT_TRUE(decoded.message) << c.payload;
    EXPECT_EQ(decoded.message->relay, "east-1");
  }
  // The checks below pick cases by index (0, 1, 3, 4, 5), so inserting or reordering entries above
  // moves what they test.
  const ClusterMessage position = *decodeClusterMessage(cases[0].subject, cases[0].payload).message;
  EXPECT_EQ(position.kind, ClusterMessageKind::Position);
  EXPECT_EQ(position.clientId, 417);
  EXPECT_EQ(position.values, kForty);

  const ClusterMessage read = *decodeClusterMessage(cases[1].subject, cases[1].payload).message;
  EXPECT_EQ(read.kind, ClusterMessageKind::Identity);
  EXPECT_EQ(read.clientId, 2147483647);
  EXPECT_EQ(read.identity.loginMs, identity.loginMs);
  EXPECT_EQ(read.identity.seat, 2);
  EXPECT_TRUE(read.identity.observer);
  EXPECT_EQ(read.identity.callsign, identity.callsign);
  EXPECT_EQ(read.identity.crew, std::string());  // announced empty, not absent
  // The absent model must stay nullopt, not become an empty string like the crew.
  EXPECT_EQ(read.identity.model, std::nullopt);
  EXPECT_EQ(read.identity.user, "ann");

  const ClusterMessage chat = *decodeClusterMessage(cases[3].subject, cases[3].payload).message;
  EXPECT_EQ(chat.text, "ALPHA: hello | =world");
  const ClusterMessage beat = *decodeClusterMessage(cases[4].subject, cases[4].payload).message;
  EXPECT_EQ(beat.clientIds, (std::vector<int>{3, 17, 4012}));
  EXPECT_EQ(beat.users, (std::vector<std::string>{"ann", "b o|b"}));
  // An empty heartbeat must decode to no client numbers, not to one empty entry.
  EXPECT_TRUE(decodeClusterMessage(cases[5].subject, cases[5].payload).message->clientIds.empty());
}

// Every payload here must be refused with the expected reason. A valid kind letter sent on a
// subject that does not carry that kind counts as UnknownKind, not Malformed, so the subject takes
// part in the decision.
TEST(ClusterMessages, HostileMessagesAreRefusedWithTheirReason) {
  const std::string cell = cellSubject(1, 2, 3);
  const std::string identity(kIdentitySubject), chat(kChatSubject), relays(kRelaysSubject);
  using E = ClusterDecodeError;
  struct Case {
    const char* name;
    std::string subject;
    std::string payload;
    ClusterDecodeError error;
  };
  // The size limits differ by kind: 2000 value digits refuse a position, 5000 characters refuse a
  // chat, and 300000 characters are refused on any subject. The NUL case passes length 10 so the
  // embedded NUL is kept. A line feed in a chat relay name is Malformed, not BadRelayName.
  // Identity payloads need exactly four lines after the numbers, and each line is either '-' or
  // marked text.
  const Case cases[] = {
      {"empty", cell, "", E::UnknownKind},
      {"unknown letter", identity, "X|east|1", E::UnknownKind},
      {"no bar after the letter", identity, "Ieast|1", E::UnknownKind},
      {"a position on the identity subject", identity, "P|east|1|" + kForty, E::UnknownKind},
      {"an identity on a cell", cell, "I|east|1|0|0|0\n-\n-\n-\n-", E::UnknownKind},
      {"a heartbeat on chat", chat, "H|east|1", E::UnknownKind},
      {"unknown subject", "skyweave.other", "C|east\nhi", E::UnknownKind},
      {"position past its size", cell, "P|east|1|" + std::string(2000, '1'), E::Oversize},
      {"chat past its size", chat, "C|east\n" + std::string(5000, 'a'), E::Oversize},
      {"anything past the largest", relays, "H|east|" + std::string(300000, '1'), E::Oversize},
      {"empty relay name", cell, "P||1|" + kForty, E::BadRelayName},
      {"blank in the name", cell, "P|ea st|1|" + kForty, E::BadRelayName},
      {"NUL in the name", cell, std::string("P|ea\0st|1|", 10) + kForty, E::BadRelayName},
      {"line feed in the name", chat, "C|ea\nst\nhi", E::Malformed},
      {"name too long", cell, "P|" + std::string(33, 'a') + "|1|" + kForty, E::BadRelayName},
      {"nothing after the name", cell, "P|east", E::Malformed},
      {"client number past 2^31-1", cell, "P|east|2147483648|" + kForty, E::Malformed},
      {"negative client number", cell, "P|east|-1|" + kForty, E::Malformed},
      {"signed client number", identity, "L|east|+1", E::Malformed},
      {"client number with junk", identity, "L|east|1x", E::Malformed},
      {"huge client number", identity, "L|east|99999999999999999999", E::Malformed},
      {"line feed in values", cell, "P|east|1|1|2\n3", E::Malformed},
      {"observer flag 2", identity, "I|east|1|0|0|2\n-\n-\n-\n-", E::Malformed},
      {"negative login time", identity, "I|east|1|-5|0|0\n-\n-\n-\n-", E::Malformed},
      {"seat past int", identity, "I|east|1|0|3000000000|0\n-\n-\n-\n-", E::Malformed},
      {"identity missing a line", identity, "I|east|1|0|0|0\n-\n-\n-", E::Malformed},
      {"identity with an extra line", identity, "I|east|1|0|0|0\n-\n-\n-\n-\n-", E::Malformed},
      {"identity text without its mark", identity, "I|east|1|0|0|0\nALPHA\n-\n-\n-", E::Malformed},
      {"identity with an extra number", identity, "I|east|1|0|0|0|0\n-\n-\n-\n-", E::Malformed},
      {"chat on two lines", chat, "C|east\nhello\nworld", E::Malformed},
      {"chat without its line", chat, "C|east", E::Malformed},
      {"empty client number in a heartbeat", relays, "H|east|1,,2", E::Malformed},
      {"client number past 2^31-1 in a heartbeat", relays, "H|east|1,2147483648", E::Malformed},
      {"ask for no relay name", relays, "Q|east|bad name", E::Malformed},
      {"ask for nobody", relays, "Q|east|", E::Malformed},
  };
  // The case name is streamed into each failure so a refused case can be told apart from the
  // others.
  for (const Case& c : cases) {
    const ClusterDecoded decoded = decodeClusterMessage(c.subject, c.payload);
    EXPECT_FALSE(decoded.message) << c.name;
    EXPECT_EQ(decoded.error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace skyweave::server
