// The sample fields the relay appends to each receiver's position record: which reports it
// relays by the sender's own stamps, the sequence and age it writes, records too long for them,
// and fields that come from another relay of the cluster.
#include <cmath>

#include "relay_fixture.h"
#include "report_order.h"
#include "wire/sample_fields.h"

namespace skyweave::server::testing {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A sender's stamp as it sends it: its tick count in single precision.
double sent(double tickMs) { return static_cast<float>(std::fmod(tickMs, 4294967296.0)); }

// Each case runs a fresh ReportOrder over its reports in order, so no verdict carries from one
// case to the next; the hash stands for the reported values, so equal stamps with different hashes
// are told apart from a true repeat.
TEST(ReportOrder, JudgesReportsByTheSendersCoarseStamps) {
  // A week is 604,800,000 ms, between 2^29 and 2^30, where single precision spaces values 64
  // apart, so reports 30 ms apart can arrive with one and the same stamp.
  constexpr double kWeekMs = 7 * 24 * 3600e3;  // stamps step by 64 ms
  // 2^32 ms: sent() folds the count at this value, so kWrapMs + 40 goes out as 40 and must still
  // be judged New after kWrapMs - 20.
  constexpr double kWrapMs = 4294967296.0;
  // tickMs is the sender's true count before sent() rounds it; expected is the verdict judge()
  // must give for it.
  struct Report {
    double tickMs;
    std::size_t hash;
    ReportAge expected;
  };
  struct Case {
    const char* name;
    std::vector<Report> reports;
  };
  const Case cases[] = {
      {"up a week, 30 ms apart: equal stamps are new when the values differ",
       {{kWeekMs, 1, ReportAge::New},
        {kWeekMs + 30, 2, ReportAge::New},
        {kWeekMs + 60, 3, ReportAge::New},
        {kWeekMs + 90, 4, ReportAge::New}}},
      {"up a week: one step of rounding back is no clear reordering",
       {{kWeekMs + 64, 1, ReportAge::New}, {kWeekMs + 10, 2, ReportAge::New}}},
      {"up a week: a report from 200 ms back came late",
       {{kWeekMs + 300, 1, ReportAge::New},
        {kWeekMs + 100, 2, ReportAge::Older},
        {kWeekMs + 330, 3, ReportAge::New}}},
      {"the same report twice",
       {{5000, 7, ReportAge::New}, {5000, 7, ReportAge::Repeated}, {5030, 8, ReportAge::New}}},
      {"a reordered pair on a young machine",
       {{5030, 1, ReportAge::New}, {5000, 2, ReportAge::Older}}},
      {"the count wraps at 2^32 ms",
       {{kWrapMs - 100, 1, ReportAge::New},
        {kWrapMs - 20, 2, ReportAge::New},
        {kWrapMs + 40, 3, ReportAge::New},
        {kWrapMs + 70, 4, ReportAge::New}}},
      {"the sender starts again from a small count",
       {{kWeekMs, 1, ReportAge::New}, {1200, 2, ReportAge::New}, {1230, 3, ReportAge::New}}},
  };
  for (const Case& c : cases) {
    ReportOrder order;
    for (std::size_t i = 0; i < c.reports.size(); ++i) {
      const Report& report = c.reports[i];
      // The stamp is passed through sent() here, so judge() sees only what a sender could actually
      // transmit.
      EXPECT_EQ(order.judge(sent(report.tickMs), report.hash), report.expected)
          << c.name << ", report " << i;
    }
  }
}

// After 9000, stamps 4000, 4030, … all lie behind the last one; the test expects exactly
// kMostOlderInARow of the 2 × kMostOlderInARow to be judged Older, so the run of refusals is
// bounded.
TEST(ReportOrder, ASenderRestartedJustBehindItsLastStampIsTakenAgainSoon) {
  ReportOrder order;
  EXPECT_EQ(order.judge(9000, 1), ReportAge::New);
  int dropped = 0;
  for (int i = 0; i < 2 * kMostOlderInARow; ++i) {
    // Hashes 2 + i all differ, so no report here can be judged Repeated instead.
    if (order.judge(4000 + 30 * i, 2 + i) == ReportAge::Older) ++dropped;
  }
  EXPECT_EQ(dropped, kMostOlderInARow);
}

// Only "sw|sequence|age|" after the last forwarded field parses, with both numbers inside 32 bits
// and the closing bar present; a relay's raw stamps, 2^32, a negative value, an empty sequence and
// any other marker all give nothing.
TEST(SampleFieldsText, OnlyOurMarkerMakesSampleFields) {
  const std::string forty = [] {
    std::string values;
    // Every field ends with its bar, so forty ends in a bar and the case text starts right after
    // it.
    for (int field = 0; field < kForwardedPositionFields; ++field) values += "1.5|";
    return values;
  }();
  struct Case {
    std::string after;
    std::optional<std::uint32_t> sequence, ageMs;
  };
  const Case cases[] = {
      {"sw|17|42|", 17u, 42u},
      {"sw|4294967295|0|", 4294967295u, 0u},
      {"", std::nullopt, std::nullopt},
      {"604800000|604800064|", std::nullopt, std::nullopt},  // a relay passing the stamps on
      {"1.23456794e+09|1.23456794e+09", std::nullopt, std::nullopt},
      {"sw|4294967296|1|", std::nullopt, std::nullopt},
      {"sw|-1|1|", std::nullopt, std::nullopt},
      {"sw|17|42", std::nullopt, std::nullopt},
      {"sw||42|", std::nullopt, std::nullopt},
      {"sx|17|42|", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string values = forty + c.after;
    // Every case starts with all of forty's bars, so the split itself must never fail.
    const auto after = textAfterFortiethBar(values);
    ASSERT_TRUE(after);
    const auto fields = parseSampleFields(*after);
    // The presence of fields must match exactly: parsing a case that expects none is a failure
    // too.
    EXPECT_EQ(fields.has_value(), c.sequence.has_value()) << c.after;
    if (fields && c.sequence) {
      EXPECT_EQ(fields->sequence, *c.sequence) << c.after;
      EXPECT_EQ(fields->ageMs, *c.ageMs) << c.after;
    }
  }
  // With its last bar cut off the text is one bar short, so nothing follows a fortieth bar.
  EXPECT_FALSE(textAfterFortiethBar(forty.substr(0, forty.size() - 1)));
}

// Pilots 1 and 2 are seated on each other and past the entry grace before each test; clearing the
// deliveries leaves only the test's own records to inspect.
class SampleFieldsAtTheRelay : public RelayFixture {
 protected:
  void SetUp() override {
    addPilot(1, 47.0f);
    addPilot(2, 47.1f);
    advance(milliseconds(1));
    advance(kSlotEntryGrace);
    output_.deliveries.clear();
  }
  // Pilot 2 reports with its tick count and an elevation that tells reports apart.
  void stamped(double tickMs, float elevation, microseconds waited = {}) {
    // Field kForwardedPositionFields + 1 carries the sender's stamp as sent(tickMs) would put it
    // on the wire.
    const std::string bytes =
        "2" + std::string(kPositionKeyword) + "|" +
        valuesOf(47.1f, elevation, kForwardedPositionFields + 1, std::to_string(sent(tickMs)));
    // The datagram is built here rather than through datagram() so that the time it waited can be
    // set.
    const ReceivedDatagram received{bytes, {addressOf(2), udpPortOf(2)}, false, waited};
    relay().datagramsReceived({&received, 1}, false, now_);
  }
  // Each delivery to pilot n's UDP port must carry parseable sample fields; a tail without them
  // fails the test instead of being skipped.
  std::vector<SampleFields> fieldsTo(int n) const {
    std::vector<SampleFields> found;
    for (const Delivery& delivery : output_.deliveries) {
      if (delivery.port != udpPortOf(n)) continue;
      const auto fields = parseSampleFields(delivery.tail);
      EXPECT_TRUE(fields) << delivery.tail;
      if (fields) found.push_back(*fields);
    }
    return found;
  }
};

// Age is half of each round trip plus the wait: 40 ms → 20, 90 ms → 45, so the first report is 20
// + 3 + 45 = 68 ms and the second 65; the report at 5010, behind 5030, is dropped and counted, and
// it takes no sequence number, since the three sent are consecutive.
TEST_F(SampleFieldsAtTheRelay, AgeIsBothLinksAndTheWaitAndTheSequenceCountsRelayedReports) {
  output_.roundTrips[2] = microseconds(40'000);  // the sender's link: 20 ms each way
  output_.roundTrips[1] = microseconds(90'000);  // the receiver's: 45 ms
  stamped(5000, 1.0f, microseconds(3'000));
  stamped(5030, 2.0f);
  stamped(5010, 3.0f);  // came in late: dropped
  stamped(5060, 4.0f);
  const std::vector<SampleFields> fields = fieldsTo(1);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].ageMs, 20u + 3u + 45u);
  EXPECT_EQ(fields[1].ageMs, 20u + 45u);
  for (std::size_t i = 1; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].sequence, fields[i - 1].sequence + 1);
  }
  EXPECT_EQ(relay().counters().droppedOutOfOrder, 1u);
  const std::vector<std::string> records = deliveredTo(1);
  EXPECT_EQ(records.back().back(), '|') << "the record keeps its fortieth bar";
  EXPECT_EQ(std::count(records.back().begin(), records.back().end(), '|'),
            2 + kForwardedPositionFields);
}

// Same stamp and same values are judged Repeated: still delivered, but under the previous
// sequence; 5064 is the next 64 ms step, so it is New and gets sequence + 1, and nothing is
// counted as out of order.
TEST_F(SampleFieldsAtTheRelay, ARepeatedReportStillGoesOutButUnderTheSequenceItHad) {
  stamped(5000, 1.0f);
  stamped(5000, 1.0f);  // a parked sender whose stamp has not stepped, or a duplicate
  stamped(5064, 1.0f);
  const std::vector<SampleFields> fields = fieldsTo(1);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[1].sequence, fields[0].sequence);
  EXPECT_EQ(fields[2].sequence, fields[0].sequence + 1);
  EXPECT_EQ(relay().counters().droppedOutOfOrder, 0u);
}

TEST_F(SampleFieldsAtTheRelay, ARecordWithNoRoomForThemGoesWithout) {
  // Zeros in front of the latitude make the record long but leave the values as they are.
  std::string values = valuesOf(47.1f, 5.0f);
  const std::size_t latitude = values.find("47.");
  // Inserting kMaxRecordBytes - 11 - size zeros makes values exactly kMaxRecordBytes - 11 bytes
  // long, while the latitude still reads as 47.1.
  values.insert(latitude, kMaxRecordBytes - 11 - values.size(), '0');
  datagram("2" + std::string(kPositionKeyword) + "|" + values, addressOf(2), udpPortOf(2));
  ASSERT_EQ(output_.deliveries.size(), 1u);
  // With the record this long there is no room for the sample fields, so the tail stays empty
  // rather than pushing the datagram past kMaxRecordBytes.
  EXPECT_EQ(output_.deliveries[0].tail, "");
  EXPECT_LE(output_.deliveries[0].datagram.size(), kMaxRecordBytes);
}

// A remote pilot's "sw" fields keep their sequence, and their age gains half the receiver's 10 ms
// round trip.
TEST_F(SampleFieldsAtTheRelay, AnotherRelaysFieldsKeepTheirSequenceAndGrowByTheReceiversLink) {
  output_.roundTrips[1] = microseconds(10'000);
  const PilotKey remote = relay().addRemotePilot("east", 77, now_);
  relay().setRemoteIdentity(remote, {0, 0, false, "R", "BLANK", "Aircraft/r.acf", std::nullopt});
  const std::string values = valuesOf(47.05f, 9.0f);
  // Cutting before the second-last bar drops the last field and the trailing bar, so "|sw|…|" can
  // follow a single bar.
  const std::string forty = values.substr(0, values.rfind('|', values.rfind('|') - 1));
  relay().remotePosition(remote, forty + "|sw|900|33|", now_);
  advance(milliseconds(1000));  // the receiver's next choice of slots takes it in
  advance(kSlotEntryGrace);
  output_.deliveries.clear();
  relay().remotePosition(remote, forty + "|sw|901|35|", now_);
  relay().remotePosition(remote, forty, now_);  // a relay that sends none: its own sequence
  const std::vector<SampleFields> fields = fieldsTo(1);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].sequence, 901u);
  // 35 ms from the other relay plus 5 ms, half the receiver's 10 ms round trip.
  EXPECT_EQ(fields[0].ageMs, 35u + 5u);
  // The record without fields continues from the last sequence seen, 901.
  EXPECT_EQ(fields[1].sequence, 902u);
}

}  // namespace
}  // namespace skyweave::server::testing
