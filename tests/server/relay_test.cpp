// The relay's position path with a clock of its own: when a slot's positions begin, what it does
// under overload, which reports it relays, which UDP port a client reports from, and how the
// receivers' choices of slots spread over the slot interval.
#include <cstdint>
#include <limits>

#include "relay_fixture.h"
#include "wire/server_records.h"

namespace skyweave::server::testing {
namespace {

using std::chrono::milliseconds;

// How long after a slot's identity records its positions begin.
constexpr milliseconds kEntryGrace{250};

TEST_F(RelayFixture, PositionsBeginOnlyOnceTheSlotsIdentityIsIn) {
  addPilot(1, 47.0f);
  addPilot(2, 47.1f);
  advance(milliseconds(1));  // both take a slot on each other
  report(2, 47.1f, 111.0f);
  EXPECT_TRUE(deliveredTo(1).empty()) << "still within the entry grace";
  advance(kEntryGrace);
  report(2, 47.1f, 222.0f);
  ASSERT_EQ(deliveredTo(1).size(), 1u);
  EXPECT_NE(deliveredTo(1)[0].find("|222|"), std::string::npos) << deliveredTo(1)[0];
}

// Plug-ins built elsewhere draw client numbers with their runtime's rand(), up to 2^31-1.
TEST_F(RelayFixture, TheHighestClientNumberFliesLikeAnyOther) {
  clientIds_[2] = std::numeric_limits<std::int32_t>::max();
  addPilot(1, 47.0f);
  addPilot(2, 47.1f);
  advance(milliseconds(1));
  advance(kSlotEntryGrace);
  report(1, 47.0f, 111.0f);
  report(2, 47.1f, 222.0f);
  ASSERT_EQ(deliveredTo(1).size(), 1u);
  EXPECT_NE(deliveredTo(1)[0].find("|222|"), std::string::npos) << deliveredTo(1)[0];
  ASSERT_EQ(deliveredTo(2).size(), 1u);
  EXPECT_NE(deliveredTo(2)[0].find("|111|"), std::string::npos) << deliveredTo(2)[0];
}

TEST_F(RelayFixture, OnlyTheNewestReportOfAPilotInABatchIsRelayed) {
  addPilot(1, 47.0f);
  addPilot(2, 47.1f);
  advance(milliseconds(1));
  advance(kEntryGrace);
  batch({{2, 1.0f}, {2, 2.0f}, {2, 3.0f}}, false);
  ASSERT_EQ(deliveredTo(1).size(), 1u);
  EXPECT_NE(deliveredTo(1)[0].find("|3|"), std::string::npos) << deliveredTo(1)[0];
  EXPECT_EQ(relay().counters().droppedSuperseded, 2u);

  batch({{2, 4.0f}}, false, /*stale=*/true);
  EXPECT_EQ(deliveredTo(1).size(), 1u) << "a report that waited too long is not relayed";
}

TEST_F(RelayFixture, BackloggedFarSlotsGetEverySecondReport) {
  addPilot(1, 10.0f);  // the receiver
  for (int n = 2; n <= 20; ++n) addPilot(n, 10.0f + 0.01f * static_cast<float>(n));
  advance(milliseconds(1));
  advance(kEntryGrace);
  const int rounds = 4;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::pair<int, float>> reports;
    // Each round new values: every round is a new sample of each sender.
    for (int n = 2; n <= 20; ++n) reports.push_back({n, static_cast<float>(round + 1)});
    batch(reports, true);
  }
  // Of the 19 other pilots the nearest 9 get all 4 rounds through, the other 10 every second.
  EXPECT_EQ(deliveredTo(1).size(), std::size_t(9 * 4 + 10 * 2));
}

// The out-of-sight position of an emptied slot goes out once its "BLANK" records have.
TEST_F(RelayFixture, AnEmptiedSlotsOutOfSightPositionWaitsForItsBlankRecords) {
  addPilot(1, 47.0f);
  addPilot(2, 47.1f);
  advance(milliseconds(1));
  advance(kEntryGrace);
  output_.backedUp.insert(1);
  line(2, "2|Closing Connection");
  ASSERT_NE(textTo(1).find("|c|BLANK"), std::string::npos);
  for (int tick = 0; tick < 5; ++tick) advance(milliseconds(50));
  EXPECT_TRUE(deliveredTo(1).empty()) << "sent while the records still waited";
  output_.backedUp.erase(1);
  advance(milliseconds(50));
  ASSERT_EQ(deliveredTo(1).size(), 1u);
  EXPECT_NE(deliveredTo(1)[0].find("|-1000000|"), std::string::npos) << deliveredTo(1)[0];
}

// A crew member's plug-in flies its own aircraft from its crew's slot; a frame that stalls takes
// in a datagram before the stream's records. When its crew's pilot leaves, that slot gets no
// out-of-sight position (another pilot's slot does).
TEST_F(RelayFixture, ACrewMembersOwnAircraftIsNeverSentOutOfSight) {
  addPilot(1, 47.0f, "MEMBER");
  line(1, "1|CREWID|HVY|1|");
  addPilot(2, 47.1f, "HEAVY");
  line(2, "2|CREWID|HVY|0|");
  addPilot(3, 47.2f, "OTHER");
  advance(milliseconds(1));
  advance(kEntryGrace);
  auto slotNamed = [&](const std::string& callsign) {
    const std::string& text = textTo(1);
    const std::size_t at = text.find(std::string("|") + kCallsignRecord + "|" + callsign + "\n");
    return at == std::string::npos ? -1 : std::stoi(text.substr(text.rfind('\n', at) + 1));
  };
  const int crewSlot = slotNamed("HEAVY"), otherSlot = slotNamed("OTHER");
  ASSERT_GT(crewSlot, 0);
  ASSERT_GT(otherSlot, 0);
  line(2, "2|Closing Connection");
  line(3, "3|Closing Connection");
  for (int tick = 0; tick < 5; ++tick) advance(milliseconds(50));
  ASSERT_EQ(deliveredTo(1).size(), 1u);
  EXPECT_TRUE(deliveredTo(1)[0].starts_with(std::to_string(otherSlot) + "|")) << deliveredTo(1)[0];
}

// A member whose crew has no name takes every slot with a "BLANK" crew record for its own crew's,
// as an emptied slot's is: once it sits in such a seat, it is shown nobody and no slot of it
// gets an out-of-sight position, which would fly its own aircraft to the antipode.
TEST_F(RelayFixture, AMemberOfACrewWithoutANameIsNeverSentOutOfSight) {
  addPilot(1, 47.0f);
  addPilot(2, 47.1f);
  advance(milliseconds(1));
  advance(kSlotEntryGrace);
  line(1, "1|CREWID||1|");
  EXPECT_NE(textTo(1).find("|c|BLANK"), std::string::npos) << "its slots are emptied at once";
  report(2, 47.1f, 222.0f);
  for (int tick = 0; tick < 40; ++tick) advance(milliseconds(50));
  EXPECT_TRUE(deliveredTo(1).empty()) << deliveredTo(1)[0];
}

// A report that a receiver's plug-in would choke on reaches nobody, does not move its pilot, and
// is counted under its own name.
TEST_F(RelayFixture, ReportsWithValuesNoReceiverCanUseAreNotRelayed) {
  addPilot(1, 47.0f);
  addPilot(2, 47.1f);
  advance(milliseconds(1));
  advance(kEntryGrace);
  const struct {
    const char* name;
    int field;
    std::string text;
    std::uint64_t RelayCounters::*counter;
  } cases[] = {
      {"not a number", 7, "nan", &RelayCounters::droppedBadValues},
      {"infinite in single precision", 4, "1e39", &RelayCounters::droppedBadValues},
      {"a line end inside", 9, "271.5\r\n", &RelayCounters::droppedBadValues},
      {"a zero byte inside", 33, std::string("0.5\0", 4), &RelayCounters::droppedBadValues},
      {"a record longer than a receiver reads", 10, "0." + std::string(1400, '1'),
       &RelayCounters::droppedOversize},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = relay().counters().*c.counter;
    datagram("2" + std::string(kPositionKeyword) + "|" + valuesOf(47.1f, 333.0f, c.field, c.text),
             addressOf(2), udpPortOf(2));
    EXPECT_EQ(relay().counters().*c.counter, before + 1) << c.name;
    EXPECT_TRUE(deliveredTo(1).empty()) << c.name;
  }
  // The pilot stays where its last good report put it: still in the receiver's slot.
  advance(std::chrono::seconds(2));
  report(2, 47.1f, 444.0f);
  ASSERT_EQ(deliveredTo(1).size(), 1u);
  EXPECT_NE(deliveredTo(1)[0].find("|444|"), std::string::npos);
}

// A datagram from another port of the client's address does not take its stream while the known
// port reports; once that port has fallen silent, the client's reports move the session.
TEST_F(RelayFixture, AClientsUdpPortIsLearntAgainOnceItFallsSilent) {
  addPilot(1, 47.0f);
  connect(2);
  login(2, 2, "u2", "pw-u2");
  identify(2);
  const unsigned short otherPort = 50002;
  datagram("2" + std::string(kPositionKeyword) + "|" + valuesOf(47.1f, 111.0f), addressOf(2),
           otherPort);  // came first: its port is taken for the client's
  advance(milliseconds(1));

  // The client's own reports: refused while the other port is fresh, then taken.
  int refused = 0;
  while (relay().counters().udpPortChanges == 0) {
    ASSERT_LT(now_ - Clock::time_point{}, std::chrono::seconds(5));
    report(2, 47.1f, 222.0f);
    if (relay().counters().udpPortChanges == 0) ++refused;
    advance(milliseconds(100));
  }
  EXPECT_EQ(relay().counters().droppedWrongPort, static_cast<std::uint64_t>(refused));
  EXPECT_GE(now_ - Clock::time_point{}, std::chrono::seconds(1));  // the old port's silence

  // Now the other port is the one refused, and the client's positions flow both ways.
  datagram("2" + std::string(kPositionKeyword) + "|" + valuesOf(47.1f, 999.0f), addressOf(2),
           otherPort);
  EXPECT_EQ(relay().counters().droppedWrongPort, static_cast<std::uint64_t>(refused) + 1);
  advance(kEntryGrace);
  report(2, 47.1f, 333.0f);
  report(1, 47.0f, 444.0f);
  ASSERT_FALSE(deliveredTo(1).empty());
  EXPECT_NE(deliveredTo(1).back().find("|333|"), std::string::npos);
  ASSERT_FALSE(deliveredTo(udpPortOf(2)).empty());
  EXPECT_NE(deliveredTo(udpPortOf(2)).back().find("|444|"), std::string::npos);
  for (const Delivery& delivery : output_.deliveries) {
    EXPECT_EQ(delivery.datagram.find("|999|"), std::string::npos);
  }
}

// A hundred observers who come at once are seated a tick's share at a time; then each chooses
// again once per interval, a share of them at each tick. Either way a pilot reaches them over a
// few ticks, never all in one, and every one of them within an interval.
TEST_F(RelayFixture, ReceiversChooseSlotsSpreadOverTheInterval) {
  constexpr int kObservers = 100;
  options_.slotIntervalSeconds = 1.0;
  const auto tick = milliseconds(50);
  addPilot(500, 47.01f);
  advance(tick);
  for (int n = 1; n <= kObservers; ++n) {
    connect(n);
    login(n, n, "u" + std::to_string(n), "pw");
    line(n, std::to_string(n) + "|VOCALLSIGN|O|");
    datagram(
        std::to_string(n) + std::string(kViewOnlyPositionKeyword) + "|" + valuesOf(47.0f, 0.0f),
        addressOf(n), udpPortOf(n));
  }
  // Counts the observers told of callsign over the ticks until all are, each tick at most
  // atMostPerTick more; false if that takes longer than within.
  auto reachesEveryone = [&](const std::string& callsign, int atMostPerTick, milliseconds within) {
    int told = 0;
    for (milliseconds waited{0}; told < kObservers; waited += tick) {
      if (waited > within) return false;
      advance(tick);
      int now = 0;
      for (int n = 1; n <= kObservers; ++n) {
        if (textTo(n).find("|c|" + callsign + "\n") != std::string::npos) ++now;
      }
      EXPECT_LE(now - told, atMostPerTick) << callsign << " after " << waited.count() << " ms";
      told = now;
    }
    return true;
  };
  EXPECT_TRUE(reachesEveryone("P", 20, milliseconds(300)));  // the least a tick may choose

  for (int ticks = 0; ticks < 20; ++ticks) advance(tick);
  addPilot(501, 47.02f, "NEW");
  const int share = kObservers * static_cast<int>(tick.count()) / 1000 + 1;
  EXPECT_TRUE(reachesEveryone("NEW", share + 1, milliseconds(1000) + tick));
}

}  // namespace
}  // namespace skyweave::server::testing
