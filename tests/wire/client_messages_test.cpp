/*
 * Checks that each build*Message function writes the exact bytes of one bar-separated,
 * line-feed-ended line, and that parseClientMessage reads that line back into the same kind,
 * client number, text, digest, seat and position values. messageCases pairs each built string with
 * its expected bytes and the fields parsing must yield, and the first test walks those pairs in
 * order. The second test feeds lines that match no message and expects parsing to refuse every
 * one.
 */
#include "wire/client_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace skyweave {
namespace {

// Thirty-two lowercase hex characters; the rejection cases show that a shorter or uppercase digest
// is refused.
constexpr std::string_view kDigest = "0123456789abcdef0123456789abcdef";

// The values cover formatting edge cases: 0.1f prints as 0.100000001, and 1e-5f and 1e9f print in
// exponent form with three exponent digits. The timestamps lie past 2^24, where float steps by 2,
// so ties round to even: 16777217 becomes 16777216 and 16777219 becomes 16777220. The expected
// text holds runs of ten gear values and eight throttle values, so these indexes mark the first
// and last slot of each run.
PositionSample sampleReport() {
  PositionSample s{};
  s.localX = 0.0f;
  s.localY = 1.0f;
  s.localZ = 0.5f;
  s.latitude = 0.1f;
  s.longitude = 1e-5f;
  s.elevation = 1e9f;
  s.theta = -1.5f;
  s.psi = 359.75f;
  s.flapRatio = 0.25f;
  s.gearDeploy[0] = 1.0f;
  s.gearDeploy[9] = 0.75f;
  s.beaconLights = 1;
  s.strobeLights = 1;
  s.navLights = -1;
  s.throttle[0] = 0.875f;
  s.throttle[7] = 1.0f;
  s.firstTimestamp = 16777217.0f;
  s.secondTimestamp = 16777219.0f;
  return s;
}

// The 42 values of sampleReport(), each after its bar.
constexpr std::string_view kSampleValues =
    "|0|1|0.5|0.100000001|9.99999975e-006|1e+009|-1.5|0|359.75"
    "|0.25|0|0|0|0|0|0|0"
    "|1|0|0|0|0|0|0|0|0|0.75"
    "|1|0|1|-1|0"
    "|0.875|0|0|0|0|0|0|1"
    "|16777216|16777220";

// built is the builder's output and expected the exact bytes it must equal. The remaining fields
// are what parsing must return; text, digest and seat default to empty and 0 for kinds that carry
// none.
struct MessageCase {
  std::string built;
  std::string expected;
  ClientMessageKind kind;
  std::string_view text = {};
  std::string_view digest = {};
  int seat = 0;
};

std::vector<MessageCase> messageCases() {
  const PositionSample sample = sampleReport();
  const std::string values(kSampleValues.substr(1));
  // A bar inside a user name, callsign, crew name or chat text survives the round trip. Seat 1
  // selects the VOCALLSIGN and VOLOC forms, and seat 0 the plain forms. For the crew message, a
  // second argument of 0 or 2 sends BLANK with seat 0, and only 1 sends the given name and seat.
  return {
      {buildLoginMessage(417, "pilot", kDigest),
       "417|Opening Connection|pilot|0123456789abcdef0123456789abcdef|\n", ClientMessageKind::Login,
       "pilot", kDigest},
      {buildLoginMessage(417, "", kDigest),
       "417|Opening Connection||0123456789abcdef0123456789abcdef|\n", ClientMessageKind::Login, "",
       kDigest},
      {buildLoginMessage(5, "a|b", kDigest),
       "5|Opening Connection|a|b|0123456789abcdef0123456789abcdef|\n", ClientMessageKind::Login,
       "a|b", kDigest},
      {buildClosingMessage(0), "0|Closing Connection\n", ClientMessageKind::Closing},
      {buildPlaneMessage(417, "/sim/Aircraft/C172|x/c172.acf"),
       "417|PLANE|/sim/Aircraft/C172|x/c172.acf\n", ClientMessageKind::Plane,
       "/sim/Aircraft/C172|x/c172.acf"},
      {buildCallsignMessage(417, "N123", 0), "417|CALLSIGN|N123|\n", ClientMessageKind::Callsign,
       "N123"},
      {buildCallsignMessage(417, "", 0), "417|CALLSIGN||\n", ClientMessageKind::Callsign, ""},
      {buildCallsignMessage(417, "A|B", 1), "417|VOCALLSIGN|A|B|\n",
       ClientMessageKind::ViewOnlyCallsign, "A|B"},
      {buildCrewMessage(417, 0, "crew7", 2),
       "417|CREWID|BLANK|0|\n",
       ClientMessageKind::Crew,
       "BLANK",
       {},
       0},
      {buildCrewMessage(417, 2, "crew7", 2),
       "417|CREWID|BLANK|0|\n",
       ClientMessageKind::Crew,
       "BLANK",
       {},
       0},
      {buildCrewMessage(417, 1, "crew7", 3),
       "417|CREWID|crew7|3|\n",
       ClientMessageKind::Crew,
       "crew7",
       {},
       3},
      {buildCrewMessage(417, 1, "a|b", 0),
       "417|CREWID|a|b|0|\n",
       ClientMessageKind::Crew,
       "a|b",
       {},
       0},
      {buildCrewMessage(417, 1, "", -1), "417|CREWID||-1|\n", ClientMessageKind::Crew, "", {}, -1},
      {buildChatMessage(417, "hi | there"), "417|MESSAGE|hi | there\n", ClientMessageKind::Chat,
       "hi | there"},
      {buildChatMessage(417, ""), "417|MESSAGE|\n", ClientMessageKind::Chat, ""},
      {buildPositionMessage(417, sample, 0), "417|LOC" + std::string(kSampleValues),
       ClientMessageKind::Position},
      {buildPositionMessage(32767, sample, 1), "32767|VOLOC" + std::string(kSampleValues),
       ClientMessageKind::ViewOnlyPosition},
  };
}

// Every message byte for byte, and the server's reading of it (a TCP line without its line feed).
TEST(ClientMessages, BuildsEachMessageAndReadsItBack) {
  for (const MessageCase& c : messageCases()) {
    // Labels every failure with the expected line, so a failing case is identifiable within the
    // loop.
    SCOPED_TRACE(c.expected);
    ASSERT_EQ(c.built, c.expected);
    std::string_view line = c.built;
    // The parser takes a line as the server reads it from TCP, without its line feed.
    if (line.ends_with('\n')) line.remove_suffix(1);
    auto message = parseClientMessage(line);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->kind, c.kind);
    // std::stoi stops at the first bar, so the expected number comes from the built text itself:
    // "32767|VOLOC|..." gives 32767.
    EXPECT_EQ(message->clientId, std::stoi(c.built));
    EXPECT_EQ(message->text, c.text);
    EXPECT_EQ(message->digest, c.digest);
    EXPECT_EQ(message->seat, c.seat);
    if (c.kind == ClientMessageKind::Position || c.kind == ClientMessageKind::ViewOnlyPosition) {
      // The parser keeps the 42 values without the bar that follows the keyword.
      EXPECT_EQ(message->values, kSampleValues.substr(1));
    }
  }
}

TEST(ClientMessages, RejectsTextThatIsNoneOfTheMessages) {
  const std::string digest(kDigest);
  // The leading bar is kept, so "417|LOC" + values is a well-formed line, and each case breaks it
  // in one way. The other cases cover signed or eleven-digit client numbers, a lowercase keyword,
  // a missing trailing bar and a non-numeric seat.
  const std::string values(kSampleValues);
  const std::string malformed[] = {
      "",
      "|Closing Connection",
      "-1|Closing Connection",
      "+1|Closing Connection",
      "99999999999|Closing Connection",
      "417",
      "417|",
      "417|Closing Connection|",
      "417|closing connection",
      "417|Opening Connection|u|0123|",
      "417|Opening Connection|u|" + digest,
      "417|Opening Connection|u|0123456789ABCDEF0123456789abcdef|",
      "417|Opening Connection|" + digest + "|",
      "417|CALLSIGN|N123",
      "417|VOCALLSIGN|N123",
      "417|CREWID|crew|x|",
      "417|CREWID|crew||",
      "417|CREWID|crew|1",
      "417|CREWID|1|",
      "417|LOC",
      "417|LOC|1|2|3",
      "417|LOC" + values + "|",
      "417|LOC" + values + "|5",
      "417|LOCK" + values,
      "417LOC" + values,
      "417|WHATEVER|x|",
  };
  for (const std::string& text : malformed) {
    // Quoting the text keeps the empty case visible in the failure message.
    EXPECT_FALSE(parseClientMessage(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace skyweave
