/*
 * Table-driven checks of the wire layer's server records. TcpInbox frames a byte stream into
 * records, however the stream is split into reads. appendServerRecord and appendPositionRecord
 * write records, parseDatagramHead reads a datagram's head, and parsePositionFields and
 * integerPart read a position record's fields. Each framing case feeds its reads one by one to a
 * fresh inbox, and after every read it takes every record the inbox can frame and compares both
 * those records and the unframed remainder. The writer tests feed what they wrote back through an
 * inbox, so writing and framing are checked against each other.
 */
#include "wire/server_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/client_messages.h"

namespace skyweave {
namespace {

using namespace std::string_literals;

// Joins the record's three parts with bars. The number goes through std::to_string, so "007" from
// the wire renders as "7", and bars inside a payload stay as they are, which the expected strings
// rely on.
std::string render(const ServerRecord& record) {
  return std::to_string(record.number) + "|" + record.type + "|" + std::string(record.payload);
}

// Takes records until next() reports none, reusing one record object. A step's expected list is
// therefore every record framed by that read and not yet taken, in wire order.
std::vector<std::string> drain(TcpInbox& inbox) {
  std::vector<std::string> records;
  ServerRecord record{};
  while (inbox.next(record)) records.push_back(render(record));
  return records;
}

// One read fed to the inbox, and what the inbox must hold right after it.
struct Step {
  std::string received;
  std::vector<std::string> records;  // framed after this read, as "number|type|payload"
  std::string pending;               // unframed text left after them
};

struct FramingCase {
  const char* name;
  std::vector<Step> steps;
};

TEST(TcpInbox, FramesRecordsAndSkipsWhatCanNeverBeOne) {
  // CR, LF and CRLF all end a line, even when CR and LF come in different reads, and empty lines
  // frame nothing. A line needs a non-negative decimal number that fits an int, a one-character
  // type and a bar, or it is skipped. Four '=' end a record as a line end does, and '=' right
  // before a line end joins it. Text that cannot start a record is dropped at once, up to its line
  // end. Bytes after a zero byte in a read are cut.
  const FramingCase cases[] = {
      {"mixed line ends in one read",
       {{"5|c|Alpha\r\n6|c|Bravo\n", {"5|c|Alpha", "6|c|Bravo"}, ""}}},
      {"record split across reads", {{"7|c|Char", {}, "7|c|Char"}, {"lie\n", {"7|c|Charlie"}, ""}}},
      {"CR and LF in different reads",
       {{"8|m|hello\r", {"8|m|hello"}, ""}, {"\n9|m|world\n", {"9|m|world"}, ""}}},
      {"empty lines", {{"1|c|A\n\n\r\n\n2|c|B\r\n", {"1|c|A", "2|c|B"}, ""}}},
      {"empty payload and bars in a payload",
       {{"3|p|\n4|I|crew|2|\n", {"3|p|", "4|I|crew|2|"}, ""}}},
      {"every type is framed",
       {{"5|x|?\n6|l|1|2|\n7|_|u\n8|9|n\n", {"5|x|?", "6|l|1|2|", "7|_|u", "8|9|n"}, ""}}},
      {"leading zeros", {{"007|c|K\n", {"7|c|K"}, ""}}},
      {"a payload holding the terminator ends there; its rest is skipped",
       {{"0|m|a====b\n1|c|C\n", {"0|m|a", "1|c|C"}, ""}}},
      {"malformed lines are skipped",
       {{"hello\n|c|x\n12|cc|x\n12|c\n-1|c|x\n3|c|Z\n", {"3|c|Z"}, ""}}},
      {"a number past the int range",
       {{"99999999999|c|X\n2147483647|c|Y\n", {"2147483647|c|Y"}, ""}}},
      {"a record's start waits for the rest",
       {{"12", {}, "12"},
        {"|c", {}, "12|c"},
        {"|partial", {}, "12|c|partial"},
        {" payload\n", {"12|c|partial payload"}, ""}}},
      {"garbage without its line end is dropped until the line end comes",
       {{"garbage", {}, ""}, {" more 3|c|fake", {}, ""}, {"\n4|c|D\n", {"4|c|D"}, ""}}},
      {"an overlong number is dropped before its line ends",
       {{"123456789012", {}, ""}, {"|c|x\n9|c|I\n", {"9|c|I"}, ""}}},
      {"a terminator split inside dropped text still ends it",
       {{"x==", {}, ""}, {"==5|c|E\n", {"5|c|E"}, ""}}},
      {"a terminator split after a record's start",
       {{"7|c|G==", {}, "7|c|G=="}, {"==8|c|H\n", {"7|c|G", "8|c|H"}, ""}}},
      {"'=' before a line end join its terminator and the next record is kept",
       {{"5|c|one=\n6|c|two==\r\n7|m|x == y ===\n8|c|three\n",
         {"5|c|one", "6|c|two", "7|m|x == y ", "8|c|three"},
         ""}}},
      {"'=' before a line end, the line end in the next read",
       {{"5|c|one=", {}, "5|c|one="}, {"\n6|c|two\n", {"5|c|one", "6|c|two"}, ""}}},
      {"a terminator's '=' going on in the next read",
       {{"5|c|one\n", {"5|c|one"}, ""}, {"=", {}, ""}, {"=6|c|two\n", {"6|c|two"}, ""}}},
      {"a skipped line's terminator takes its '=' too", {{"junk=\n6|c|two\n", {"6|c|two"}, ""}}},
      {"dropped text's terminator takes its '=' too",
       {{"garbage", {}, ""}, {"=\n6|c|two\n", {"6|c|two"}, ""}}},
      {"the bytes after a zero byte in one read are not text",
       {{"5|c|ab\0cd\n"s, {}, "5|c|ab"}, {"\n", {"5|c|ab"}, ""}}},
  };
  // Each case starts from a new inbox, so no remainder carries across cases. The pending check
  // after every step shows whether a partial record was kept or dropped.
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TcpInbox inbox;
    for (const Step& step : c.steps) {
      inbox.append(step.received);
      EXPECT_EQ(drain(inbox), step.records) << "after " << step.received;
      EXPECT_EQ(inbox.pending(), step.pending) << "after " << step.received;
    }
  }
}

// Endless text follows both a record's start and junk. The inbox must frame nothing and never hold
// more than kCapacity bytes, and the first line end must still resynchronise it.
TEST(TcpInbox, AnEndlessLineNeverGrowsTheInboxPastItsCap) {
  for (const std::string& start : {"1|c|"s, "zz"s}) {
    SCOPED_TRACE(start);
    TcpInbox inbox;
    inbox.append(start);
    // Each chunk is 1008 bytes: 1000 'x' and a fake record head, which must stay inside the
    // overlong line and never frame.
    const std::string chunk = std::string(1000, 'x') + "3|c|fake";
    for (std::size_t sent = 0; sent < 3 * TcpInbox::kCapacity; sent += chunk.size()) {
      inbox.append(chunk);
      EXPECT_TRUE(drain(inbox).empty());
      ASSERT_LE(inbox.pending().size(), TcpInbox::kCapacity);
    }
    // The line end closes the overlong line, so only the record after it frames.
    inbox.append("\n2|c|L\n");
    EXPECT_EQ(drain(inbox), std::vector<std::string>{"2|c|L"});
  }
}

// One read holds a line longer than the cap between two good records. The long line is dropped,
// both neighbours are framed, and pending stays within the cap.
TEST(TcpInbox, KeepsTheRecordsAroundALineThatDoesNotFit) {
  TcpInbox inbox;
  inbox.append("1|c|A\n2|c|" + std::string(TcpInbox::kCapacity, 'x') + "\n3|c|B\r\n");
  EXPECT_LE(inbox.pending().size(), TcpInbox::kCapacity);
  EXPECT_EQ(drain(inbox), (std::vector<std::string>{"1|c|A", "3|c|B"}));
}

// The record is kCapacity - 4 bytes ("4|p|" plus kCapacity - 8 'y'), fed in 1400-byte reads. It
// must wait unframed until the line end and then come back whole.
TEST(TcpInbox, FramesARecordAsLongAsTheCapWhole) {
  const std::string record = "4|p|" + std::string(TcpInbox::kCapacity - 8, 'y');
  TcpInbox inbox;
  for (std::size_t sent = 0; sent < record.size(); sent += 1400) {
    inbox.append(std::string_view(record).substr(sent, 1400));
    EXPECT_TRUE(drain(inbox).empty());
  }
  inbox.append("\n");
  std::vector<std::string> records = drain(inbox);
  EXPECT_TRUE(records.size() == 1 && records[0] == record);  // no dump of 64 KiB on failure
}

// Whatever a pilot typed, the relay's record reaches the client as exactly one record, and the
// record after it is intact.
TEST(ServerRecordWriter, WritesOneRecordThatFramesAsOne) {
  struct Case {
    std::string payload;
    std::string written;
  };
  // CR, LF and zero bytes become spaces, and a run of four '=' is cut to three so it cannot
  // terminate. Trailing '=' are dropped, since the framer would join them to the line end, so
  // seven '=' leave an empty payload.
  const Case cases[] = {
      {"Alpha", "5|c|Alpha\n"},
      {"", "5|c|\n"},
      {"a|b|", "5|c|a|b|\n"},
      {"x\r\ny\0z"s, "5|c|x  y z\n"},
      {"a====3|c|EVIL", "5|c|a===3|c|EVIL\n"},
      {"ab=", "5|c|ab\n"},
      {"x == y ==", "5|c|x == y \n"},
      {"=======", "5|c|\n"},
  };
  // Writing after "prefix" shows the writer appends. Framing the written text before another
  // record shows it frames as exactly one record and leaves the next one intact.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    std::string out = "prefix";
    appendServerRecord(out, 5, kCallsignRecord, c.payload);
    EXPECT_EQ(out, "prefix" + c.written);

    TcpInbox inbox;
    inbox.append(c.written);
    inbox.append("6|c|next\n");
    // The framed record is the written text without its final line feed.
    std::string expected = c.written.substr(0, c.written.size() - 1);
    EXPECT_EQ(drain(inbox), (std::vector<std::string>{expected, "6|c|next"}));
  }
}

// Builds "1|2|...|count" with no trailing bar; values(3) is "1|2|3".
std::string values(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += (i > 1 ? "|" : "") + std::to_string(i);
  return text;
}

// Only the first forty bar-separated values are kept, and the record ends with a bar: 42 values
// are cut to 40, and 39 bars (forty empty values) give forty bars. Thirty-nine values or an empty
// string fail and leave the output untouched.
TEST(ServerRecordWriter, PositionRecordCarriesTheFirstFortyValues) {
  std::string out;
  ASSERT_TRUE(appendPositionRecord(out, 3, values(42)));
  EXPECT_EQ(out, "3|l|" + values(40) + "|");

  out.clear();
  ASSERT_TRUE(appendPositionRecord(out, 19, values(40)));
  EXPECT_EQ(out, "19|l|" + values(40) + "|");

  out.clear();
  ASSERT_TRUE(appendPositionRecord(out, 1, std::string(39, '|')));
  EXPECT_EQ(out, "1|l|" + std::string(40, '|'));

  out = "kept";
  EXPECT_FALSE(appendPositionRecord(out, 3, values(39)));
  EXPECT_FALSE(appendPositionRecord(out, 3, ""));
  EXPECT_EQ(out, "kept");
}

// A head is an unsigned decimal that fits an int, with no leading space, then a bar, one type
// character and a bar. rest is what follows and stops at a zero byte. A missing part or an
// overflowing number gives no head.
TEST(DatagramHead, ReadsNumberTypeAndRest) {
  struct Case {
    std::string datagram;
    bool read;
    int number = 0;
    char type = 0;
    std::string_view rest = {};
  };
  const Case cases[] = {
      {"3|l|1|2|", true, 3, 'l', "1|2|"},
      {"19|x|", true, 19, 'x', ""},
      {"2147483647|_|r", true, 2147483647, '_', "r"},
      {"3|l|a\0b"s, true, 3, 'l', "a"},
      {"", false},
      {"3|l", false},
      {"a|l|", false},
      {"3||", false},
      {"3|ll|", false},
      {"-3|l|", false},
      {" 3|l|", false},
      {"99999999999|l|x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datagram);
    auto head = parseDatagramHead(c.datagram);
    ASSERT_EQ(head.has_value(), c.read);
    // Failing cases carry no expected fields, so only whether a head was read is checked.
    if (!c.read) continue;
    EXPECT_EQ(head->number, c.number);
    EXPECT_EQ(head->type, c.type);
    EXPECT_EQ(head->rest, c.rest);
  }
}

// The relay's record of a real position report, read back field by field.
TEST(PositionFields, ReadsTheFortyFieldsOfARelayedReport) {
  PositionSample sample{};
  sample.latitude = 47.5f;
  sample.longitude = -122.25f;
  sample.gearDeploy[9] = 1.0f;
  sample.beaconLights = 1;
  sample.taxiLight = 1;
  sample.throttle[7] = 0.5f;
  // The client's real position message is parsed, so the relay's record carries the values a
  // client actually sends.
  const std::string report = buildPositionMessage(12, sample, 0);
  auto message = parseClientMessage(report);
  ASSERT_TRUE(message.has_value());
  std::string datagram;
  ASSERT_TRUE(appendPositionRecord(datagram, 4, message->values));
  // Text past the fortieth value must be ignored by the field reader.
  datagram += "ignored|text";

  auto head = parseDatagramHead(datagram);
  ASSERT_TRUE(head.has_value());
  PositionFields fields = parsePositionFields(head->rest);
  EXPECT_EQ(fields.groupMatched, (std::array<bool, 5>{true, true, true, true, true}));
  // Fields 0 to 39 come in groups of 9, 8, 10, 5 and 8. So gearDeploy[9] is field 26, beaconLights
  // is 27, taxiLight is 31 and throttle[7] is 39.
  EXPECT_EQ(fields.text[3], "47.5");
  EXPECT_EQ(fields.text[4], "-122.25");
  EXPECT_EQ(fields.text[26], "1");
  EXPECT_EQ(fields.text[27], "1");
  EXPECT_EQ(fields.text[31], "1");
  EXPECT_EQ(fields.text[39], "0.5");
}

TEST(PositionFields, AGroupThatDoesNotMatchLeavesItsFieldsEmpty) {
  // The first two groups' seventeen fields. Each case breaks one later group, and the check loop
  // then requires every field of each unmatched group to be empty.
  const std::string reals17 = "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|";
  const std::string gear = "0|1|2|3|4|5|6|7|8|9|";
  const std::string throttles = "t0|t1|t2|t3|t4|t5|t6|t7|";
  struct Case {
    const char* name;
    std::string rest;
    std::array<bool, 5> matched;
    int field;  // a field to look at, and its text
    std::string_view text;
  };
  // Lights must each be a single digit. When the light group fails, the throttle group is read
  // from the lights' start, so field 32 reads "10" and field 33 reads "0". Throttles fail without
  // a final bar or with a line feed in a field.
  const Case cases[] = {
      {"well-formed, with non-numeric reals",
       reals17 + gear + "1|0|1|0|1|" + throttles,
       {true, true, true, true, true},
       32,
       "t0"},
      {"a light of two digits: the throttles are read from where the lights begin",
       reals17 + gear + "10|0|1|0|1|" + throttles,
       {true, true, true, false, true},
       32,
       "10"},
      {"an empty light",
       reals17 + gear + "|0|1|0|1|" + throttles,
       {true, true, true, false, true},
       27,
       ""},
      {"a negative light",
       reals17 + gear + "-1|0|1|0|1|" + throttles,
       {true, true, true, false, true},
       33,
       "0"},
      {"no bar after the last field",
       reals17 + gear + "1|0|1|0|1|" + throttles.substr(0, 23),
       {true, true, true, true, false},
       39,
       ""},
      {"a line feed inside a field",
       reals17 + gear + "1|0|1|0|1|" + "t\n0|" + throttles.substr(3),
       {true, true, true, true, false},
       32,
       ""},
      {"nothing after the head", "", {false, false, false, false, false}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PositionFields fields = parsePositionFields(c.rest);
    EXPECT_EQ(fields.groupMatched, c.matched);
    EXPECT_EQ(fields.text[c.field], c.text);
    // first steps through each group's starting field: 0, 9, 17, 27, 32.
    for (int group = 0, first = 0; group < 5; ++group) {
      static constexpr int kGroupSizes[] = {9, 8, 10, 5, 8};
      if (!c.matched[group]) {
        for (int f = first; f < first + kGroupSizes[group]; ++f) EXPECT_EQ(fields.text[f], "");
      }
      first += kGroupSizes[group];
    }
  }
}

// Returns the text before the first '.' only when a digit comes right before it, else nothing. So
// "1.2.3" gives "1", "a1.5" gives "a1", and ".5" and "47" give "".
TEST(IntegerPart, IsTheTextBeforeThePointAfterADigit) {
  struct Case {
    std::string_view number;
    std::string_view part;
  };
  const Case cases[] = {
      {"47.5", "47"}, {"-122.5", "-122"}, {"-0.5", "-0"}, {"0.5", "0"},   {"47", ""},
      {"1e+009", ""}, {".5", ""},         {"1.2.3", "1"}, {"a1.5", "a1"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(integerPart(c.number), c.part) << c.number;
}

}  // namespace
}  // namespace skyweave
