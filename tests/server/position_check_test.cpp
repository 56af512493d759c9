#include <gtest/gtest.h>

#include "position_check.h"
#include "wire/client_messages.h"

namespace skyweave::server {
namespace {

// Forty-two values with text in place of field 9.
std::string valuesWith(std::string_view text) {
  std::string values;
  for (int field = 1; field <= kPositionReportValues; ++field) {
    if (field > 1) values += "|";
    values += field == 9 ? std::string(text) : field == 4 ? "47.25" : field == 5 ? "-8.5" : "0";
  }
  return values;
}

TEST(PositionCheck, EveryForwardedValueIsAFiniteNumberInSinglePrecision) {
  const struct {
    std::string text;
    bool relayable;
  } cases[] = {
      // What a plug-in writes, and other plain decimal forms.
      {"271.5", true},
      {"-0.5", true},
      {"9.99999975e-006", true},
      {"1e+009", true},
      {"+2", true},
      {".5", true},
      {"5.", true},
      {"1E5", true},
      {"007", true},
      {"3.40282347e+038", true},                                         // the largest float
      {"0.0000000000000000000000000000000000000000000000000001", true},  // underflows: zero
      {"1e-99999", true},
      {"34028234700000000000000000000000000000", true},
      // Past the float range, though finite in double precision.
      {"3.5e38", false},
      {"1e39", false},
      {"-1e39", false},
      {"340282357000000000000000000000000000000", false},
      {"1e400", false},
      {"1e99999999999999999999", false},
      // No numbers at all, or numbers with something around them.
      {"nan", false},
      {"-nan", false},
      {"inf", false},
      {"-Infinity", false},
      {"", false},
      {"-", false},
      {".", false},
      {"e5", false},
      {"1e", false},
      {"1e+", false},
      {" 1", false},
      {"1 ", false},
      {"0x10", false},
      {"1.5.2", false},
      {"12abc", false},
      {"1\r\n", false},
      {std::string("1\0", 2), false},
  };
  for (const auto& c : cases) {
    const CheckedPosition checked = checkPosition(valuesWith(c.text));
    EXPECT_EQ(checked.verdict == PositionVerdict::Relayable, c.relayable) << '"' << c.text << '"';
    if (!c.relayable) {
      EXPECT_EQ(checked.verdict, PositionVerdict::BadValue) << c.text;
      EXPECT_EQ(checked.badField, 9) << c.text;
    }
  }
}

TEST(PositionCheck, ForwardsTheFirstFortyValuesWithinADatagramsReach) {
  const std::string values = valuesWith("1");
  const CheckedPosition checked = checkPosition(values);
  ASSERT_EQ(checked.verdict, PositionVerdict::Relayable);
  EXPECT_EQ(checked.latitudeDeg, 47.25);
  EXPECT_EQ(checked.longitudeDeg, -8.5);
  const std::string fortyValues(checked.forwarded);
  EXPECT_EQ(std::count(fortyValues.begin(), fortyValues.end(), '|'), 39);
  EXPECT_TRUE(values.starts_with(fortyValues + "|"));

  // The timestamps after the fortieth value are not forwarded, so not judged either.
  EXPECT_EQ(checkPosition(values + "nan").verdict, PositionVerdict::Relayable);

  // A record of forty values is "19|l|" and a bar around them: 1400 bytes at most.
  const std::size_t room = kMaxRecordBytes - 6 - fortyValues.size();
  const std::string longest = "1." + std::string(room - 1, '0');
  EXPECT_EQ(checkPosition(valuesWith(longest)).verdict, PositionVerdict::Relayable);
  EXPECT_EQ(checkPosition(valuesWith(longest + "0")).verdict, PositionVerdict::Oversize);

  std::string thirtyNine = fortyValues.substr(0, fortyValues.rfind('|'));
  EXPECT_EQ(checkPosition(thirtyNine).verdict, PositionVerdict::TooFewValues);
  EXPECT_EQ(checkPosition(thirtyNine + "|1").verdict, PositionVerdict::Relayable);
}

}  // namespace
}  // namespace skyweave::server
